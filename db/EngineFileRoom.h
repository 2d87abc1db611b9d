#pragma once

// What the engine inside the program needs of the user's file size limit.

#include <QString>
#include <sys/resource.h>

// The engine inside the program keeps its lock table and its other shared tables in files of
// its lock folder that it maps into memory, 1 MiB each as it is set up. It grows each file to
// its size before it first touches it and does not look whether the growth worked: under a
// file size limit (ulimit -f) below that size the growth fails and the first touch ends the
// process with SIGBUS, without a word.
inline constexpr rlim_t EngineSharedFileBytes = rlim_t(1) << 20;

// The refusal of an attachment of the engine inside the program under such a limit, with the
// system's reason and what to do; empty when the limit leaves the engine its files.
QString EngineFileRoomProblem();
