// Connects the low floors' reports to the output channel and the caller
// log: the fatal-error report of the file layer gets macro expansion, both
// screens, the caller log and the closing of the debug capture. Program
// initialisation installs them once, before anything can fail.
#pragma once

void install_runtime_hooks();
