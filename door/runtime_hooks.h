// Connects the low floors' reports and upward calls to the modules above
// them: the fatal-error report of the file layer gets macro expansion, both
// screens, the caller log and the closing of the debug capture; the
// terminal's hooks get the sysop's keys, the carrier check and the "More"
// pause. Program initialisation installs them once, before anything can fail.
#pragma once

void install_runtime_hooks();
