// The caller's screen as the door has drawn it: every byte sent to the
// caller, interpreted as an ANSI terminal shows it. The sysop's actions
// that write over the caller's screen (chat, the shell, the node list,
// input from a file) take a copy first and paint it back afterwards.
// Plain data; the line driver feeds it, whatever the local screen does.
#pragma once

#include "console/console_ansi.h"

// 80 by 25, the screen the game is drawn for; it starts blank, since what
// the BBS left on the caller's screen is not known.
inline ansi_screen caller_screen;
