// Fatal reports whose parameter slots are filled in, for suites that link
// the file layer but want to match a report's values without the whole
// macro expander: "$3$", "$4$", "$5W$", "$6W$" and "$7L$" are replaced,
// nothing else of a report's collaborators is installed, and the local
// screen is standard error again, where death tests look. Header-only, so
// suites that never call it need not link the file layer.
#pragma once

#include <string>
#include <string_view>

#include "files/dos_file.h"
#include "files/fatal_error.h"
#include "files/macro_params.h"
#include "platform/host.h"

inline std::string report_hooks_expand(std::string_view raw) {
  std::string text(raw);
  auto replace_all = [&text](std::string_view name, const std::string& value) {
    for (size_t at; (at = text.find(name)) != std::string::npos;) text.replace(at, name.size(), value);
  };
  replace_all("$3$", macro_params.macro_param3);
  replace_all("$4$", macro_params.macro_param4);
  replace_all("$5W$", std::to_string(macro_params.macro_param5));
  replace_all("$6W$", std::to_string(macro_params.macro_param6));
  replace_all("$7L$", std::to_string(macro_params.macro_param7));
  return text;
}

inline void install_report_hooks() {
  fatal_hooks hooks;
  hooks.expand_macros = report_hooks_expand;
  set_fatal_hooks(hooks);
  host_set_local_screen_writer(nullptr);
}
