// The ncursesw library, loaded when the sysop's mirror first opens rather
// than with the program: a door that has no sysop terminal (most nodes,
// most of the time) never maps it, relocates it or runs its start-up. The
// mirror calls curses only through this table.
#pragma once

#include <curses.h>

#include <term.h>

struct curses_library {
  decltype(&::setupterm) setupterm_;
  decltype(&::tigetstr) tigetstr_;
  decltype(&::del_curterm) del_curterm_;
  decltype(&::newterm) newterm_;
  decltype(&::doupdate) doupdate_;
  decltype(&::def_shell_mode) def_shell_mode_;
  decltype(&::def_prog_mode) def_prog_mode_;
  decltype(&::nonl) nonl_;
  decltype(&::resize_term) resize_term_;
  decltype(&::has_colors) has_colors_;
  decltype(&::start_color) start_color_;
  decltype(&::typeahead) typeahead_;
  decltype(&::leaveok) leaveok_;
  decltype(&::scrollok) scrollok_;
  decltype(&::init_pair) init_pair_;
  decltype(&::setcchar) setcchar_;
  decltype(&::wmove) wmove_;
  decltype(&::wadd_wch) wadd_wch_;
  decltype(&::tputs) tputs_;
  decltype(&::tiparm) tiparm_;
  decltype(&::clearok) clearok_;
  decltype(&::beep) beep_;
  decltype(&::wnoutrefresh) wnoutrefresh_;
  decltype(&::endwin) endwin_;
  decltype(&::delscreen) delscreen_;
  // The library's variables, by address.
  WINDOW** stdscr_;
  WINDOW** curscr_;
  TERMINAL** cur_term_;
  int* colors_;
  int* color_pairs_;
};

// The table, the library loaded on the first call; nullptr when it cannot
// be loaded or lacks a name (the console is then headless).
[[nodiscard]] const curses_library* curses_library_loaded();
