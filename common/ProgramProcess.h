#pragma once

#include <sys/types.h>

// What the programs of tabelix (the program itself and tabelix-prepare) set for their process
// before anything else:
// - what they make is their user's and their group's, and nobody else's: the creation mask
//   takes away every right of others (umask 007 on top of the user's own mask), which holds
//   for what the engine inside the program makes too (a backup) and for the programs they
//   start;
// - a write past the user's file size limit (ulimit -f) fails with its reason (EFBIG, "File
//   too large") and the usual message, as on a full disk, instead of ending the program with
//   SIGXFSZ and what was typed since the last save;
// - a mapped file that cannot grow (SIGBUS) is named on the error output before the program
//   ends (the engine inside the program is refused before its start under a limit too small for
//   its lock files, so that this is the last resort).
void SetProgramProcessRules();

// The process's file creation mask, read without setting it (setting it to read it would, for
// a moment, let a file another thread makes be open to everybody).
mode_t CreationMask();
