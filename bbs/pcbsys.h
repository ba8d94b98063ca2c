// The PCBOARD.SYS exchange: reading the caller PCBoard hands over (with
// the test for a file that names nobody) and writing the image back at
// exit, plainly or blanked after a drop. Bytes that a newer BBS appended
// after the 128 are carried through unchanged in both forms. State is the
// image in state/pcbsys_state.h; the path is in state/file_names.h.
#pragma once

// Reads the file into pcbsys and derives local_caller, the connection
// text, graphics_mode, the first name and the language suffix. A missing
// file, one shorter than 128 bytes, or one naming nobody ends the run
// (the last after deleting $DOOR.BAT in run modes "-", "N" and "R").
void read_pcboard_sys();

// Creates the file anew with the image and the bytes that followed it.
// Ends the run when it cannot be created (112) or written.
void write_pcboard_sys();
// The same with bytes 9 to 127 blanked first, so that PCBoard finds nobody
// logged in; the flags and the sysop-next byte stay.
void write_pcboard_sys_blanked();
