// Loading ncursesw on demand, with dlopen.
#include "console/curses_library.h"

#include <dlfcn.h>

namespace {

// The library's run-time names: the one the headers are for, then the
// development name, which points at it.
constexpr const char* library_names[] = {"libncursesw.so.6", "libncursesw.so"};

template <typename T>
bool resolve(void* handle, const char* name, T& out) {
  out = reinterpret_cast<T>(dlsym(handle, name));
  return out != nullptr;
}

bool load(curses_library& c) {
  void* handle = nullptr;
  for (const char* name : library_names) {
    handle = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (handle != nullptr) break;
  }
  if (handle == nullptr) return false;
  const bool all = resolve(handle, "setupterm", c.setupterm_) && resolve(handle, "tigetstr", c.tigetstr_) &&
                   resolve(handle, "del_curterm", c.del_curterm_) && resolve(handle, "newterm", c.newterm_) &&
                   resolve(handle, "doupdate", c.doupdate_) &&
                   resolve(handle, "def_shell_mode", c.def_shell_mode_) &&
                   resolve(handle, "def_prog_mode", c.def_prog_mode_) && resolve(handle, "nonl", c.nonl_) &&
                   resolve(handle, "resize_term", c.resize_term_) &&
                   resolve(handle, "has_colors", c.has_colors_) &&
                   resolve(handle, "start_color", c.start_color_) &&
                   resolve(handle, "typeahead", c.typeahead_) && resolve(handle, "leaveok", c.leaveok_) &&
                   resolve(handle, "scrollok", c.scrollok_) && resolve(handle, "init_pair", c.init_pair_) &&
                   resolve(handle, "setcchar", c.setcchar_) && resolve(handle, "wmove", c.wmove_) &&
                   resolve(handle, "wadd_wch", c.wadd_wch_) && resolve(handle, "tputs", c.tputs_) &&
                   resolve(handle, "tiparm", c.tiparm_) && resolve(handle, "clearok", c.clearok_) &&
                   resolve(handle, "beep", c.beep_) && resolve(handle, "wnoutrefresh", c.wnoutrefresh_) &&
                   resolve(handle, "endwin", c.endwin_) && resolve(handle, "delscreen", c.delscreen_) &&
                   resolve(handle, "stdscr", c.stdscr_) && resolve(handle, "curscr", c.curscr_) &&
                   resolve(handle, "cur_term", c.cur_term_) && resolve(handle, "COLORS", c.colors_) &&
                   resolve(handle, "COLOR_PAIRS", c.color_pairs_);
  // Kept loaded either way: a half-resolved library is never called, and
  // unloading curses' start-up is not worth the risk.
  return all;
}

}  // namespace

const curses_library* curses_library_loaded() {
  static curses_library library{};
  static const bool loaded = load(library);
  return loaded ? &library : nullptr;
}
