// The checks before the game begins that its files can be kept: the play
// list, the winner file, the lock file and the configuration, each where
// it lives. A node whose game directory the door cannot write would play
// without recording anything (and let the same caller play again), so it
// is refused before the first try. No state; the file names are the game's.
#pragma once

// Ends the run through the fatal report, one line naming the first file
// that cannot be written and the reason ("TMBLER.DAT cannot be written:
// permission denied (the door runs as user nobody)"); nothing when all can
// be. Creates and changes nothing. The winner file only when one is kept,
// the lock file only when a win locks the vault.
void check_game_files_writable();

// The opening screen and the help file: one that is not there (in none of
// its variants) shows nothing to the caller, so the sysop is told which
// file is missing and where it was looked for ("TMBLER.SCR not found in
// /srv/bbs/doors/tumbler"), on his screen where the opening screen would
// stand (it stays there until the vault is drawn) and on standard error
// where that is his. The game goes on.
void note_missing_display_files();
