// The sysop's console as the video and keyboard BIOS gave it: the screen
// model every local output path writes into (the DOS path through its ANSI
// interpreter, the BIOS writer cell by cell), the keyboard as PC keys, and
// the mirror onto the sysop's terminal. Coordinates are 0-based, as the BIOS
// takes them. It owns the one model, keyboard queue and mirror; windows,
// text attributes and the extended-key protocol are the door's console layer.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "console/console_ansi.h"
#include "console/console_keys.h"
#include "console/console_screen.h"

// ---- Start-up --------------------------------------------------------------
// Decides between the mirror and headless and sets up the model. When
// standard input and output are a terminal with a usable description, the
// terminal goes raw (signal keys off) and is mirrored; otherwise the console
// is headless. The model has the terminal's height clamped to 25..50 when
// `rows_from_terminal`, else (and headless) 25. Safe to call again: the model
// starts blank each time. Restores the terminal at exit.
void host_console_init(bool rows_from_terminal);
int host_console_rows();
// True when nothing is mirrored and no key ever waits.
bool host_console_headless();
// False when start-up found no sysop terminal (outside the test seams):
// until the next start-up nothing draws a screen model or puts one back,
// so screen models need keep no more than their cursors.
[[nodiscard]] bool host_console_screens_kept();

// The caller's line is standard input or this same terminal: from now on
// the local keyboard is off and nothing is mirrored, and the terminal gets
// its original mode back. Call it before the line's own set-up saves the
// terminal's mode. false undoes it where the terminal is still there.
void host_console_set_terminal_shared(bool shared);

// The console's terminal has been let go to the caller's line.
[[nodiscard]] bool host_console_terminal_shared();

// True when `fd` is the terminal the console takes its keys from (the same
// terminal device as standard input): the caller's line must then share it.
[[nodiscard]] bool host_console_is_console_terminal(int fd);

// While held, the console takes no terminal on standard input (it stays
// headless and leaves the terminal's mode alone); released, the next
// host_console_init looks for it again.
void host_console_hold_standard_terminal(bool held);
// Where the sysop's console is, once the door knows its host. A host whose
// terminals are the caller's or its own gets no console at all: the
// standard terminal is let go (its mode back) and never looked at again.
void host_console_let_go_for_good();
// The sysop named his terminal (OSTCONSOLE): the door opens it itself,
// never as its controlling terminal, and draws and reads there from now
// on. Refused, with one line on standard error (unless standard error is
// the caller's: `callers_line` tells) and no console at all, when it cannot
// be opened, is no terminal, is the caller's line, is the terminal on
// standard input, or has no usable description. Call host_console_init
// afterwards, so that the model takes its height.
bool host_console_use_terminal(std::string_view path, bool (*callers_line)(int fd));
// Once the caller's line is open: a named terminal that turns out to be
// the caller's line is refused as above, and the console is gone.
void host_console_check_terminal(bool (*callers_line)(int fd));
// The descriptor the console reads keys from (standard input unless the
// sysop named a terminal), for a program run on the sysop's terminal.
[[nodiscard]] int host_console_keyboard_fd();
// True while the console is standard input and output (not a named
// terminal, and not none for good).
[[nodiscard]] bool host_console_on_standard_streams();

// The sysop's terminal hung up: headless from the next console call on.
// Async-signal-safe.
void host_console_terminal_lost();
// True when standard input is a terminal that is this program's controlling
// terminal (as found at start-up) and it has hung up now: a SIGHUP then
// came from that terminal. False for a terminal still there, or none.
// Async-signal-safe.
[[nodiscard]] bool host_console_terminal_hung_up();
// Puts the terminal's original mode back and nothing else. Async-signal-safe,
// for the fault path that cannot run the ordinary exit.
void host_console_restore_terminal_mode();

// Around a program run on the sysop's terminal (the DOS shell): the terminal
// in its normal mode, then taken back and redrawn in full.
void host_console_suspend();
void host_console_resume();

// ---- The model ---------------------------------------------------------------
const console_screen& host_console_screen();
int host_console_cursor_x();
int host_console_cursor_y();
void host_console_set_cursor(int x, int y);  // clamped to the screen

// A copy of the model with the DOS path's colours, and putting one back.
// `repaint` clears the sysop's terminal and draws everything again, for when
// another program has written there; otherwise only what differs is drawn.
// A copy of another height is taken as far as the rows go.
ansi_screen host_console_copy();
void host_console_put_back(const ansi_screen& copy, bool repaint);

// The DOS path: bytes as a DOS ANSI console driver shows them.
void host_console_write(std::string_view bytes);
// Where those bytes, written now, would show a glyph in the last column
// (and so wrap the cursor): its index, or npos (ansi_wrap_index).
[[nodiscard]] size_t host_console_wrap_index(std::string_view bytes);
// Writes one cell at the cursor; the cursor does not move (video BIOS 09h).
void host_console_put_char(uint8_t ch, uint8_t attr);
// Scrolls rows top..bottom up by `lines` across the width; 0 blanks them.
void host_console_scroll_up(int top, int bottom, int lines, uint8_t attr);
void host_console_clear(int left, int top, int right, int bottom, uint8_t attr);
void host_console_bell();

// ---- Keyboard ----------------------------------------------------------------
// Reads what the terminal has ready into the key queue first.
bool host_console_key_available();
// For a busy loop such as output, which may look at the keyboard far more
// often than anybody types: true when host_console_key_available is worth
// asking now: a key is queued already, or a few milliseconds (or, where the
// clock stands still, a few hundred calls) have passed since the terminal
// was last looked at. False at once without a keyboard.
[[nodiscard]] bool host_console_key_check_due();
// The oldest key, removed; {0, 0} when none is waiting (it does not wait).
console_key host_console_read_key();

// ---- Mirror and waiting --------------------------------------------------------
// Draws what changed now.
void host_console_refresh();
// Before a wait: takes the terminal's bytes into the queue (so that input
// already there does not end the wait at once), settles a lone Esc, draws.
// Returns when the wait must end, as host_epoch_ms reads it: now when it
// took in bytes that no key check has seen yet (typed while the door was
// busy), else when a partial key sequence is to be settled (a lone Esc),
// else host_no_deadline.
int64_t host_console_before_wait();

// ---- Test seams ----------------------------------------------------------------
// Before host_console_init: pretend the sysop's terminal has `rows` rows
// (0: there is none) and never touch the real one; keys then come only from
// host_console_inject_input. nullopt goes back to the real terminal, which
// the next host_console_init looks for again.
void host_console_set_test_terminal(std::optional<int> rows);
// Bytes as if the sysop's terminal had sent them, at the host clock's time.
void host_console_inject_input(std::string_view bytes);
