// PCBoard's system settings and the runtime's own file names: the state of
// a run cleared at program start (runtime_init), the lines of PCBOARD.DAT
// that the door keeps (read_pcboard_dat, into pcbsetup and the serial
// flags), and the work-file names formed once the user record is known.
// State lives in state/pcbsetup_state.h and state/file_names.h.
#pragma once

// Program start, after the command line is in door_run: the PCBOARD.SYS
// image becomes 128 spaces with the local presets, the user record and the
// settings zero, the answer texts empty, the logoff state pending and the
// start time now; then the names in the system directory are formed.
void runtime_init();

// Reads lines 1 to 150 of <system dir>\PCBOARD.DAT. Ends the run with
// "Can't open" (108) when the file cannot be opened; a version line that
// does not show 14 only warns on the local screen.
void read_pcboard_dat();

// The "$SCRATCH$", "$MAIL$" and "$R$" names and the debug capture name;
// called once the user record is read.
void make_work_names();
