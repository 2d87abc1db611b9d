#pragma once

// The log files of the program, each in the program folder. Every writer names its file by
// one of these.
inline constexpr const char* MainLogName = "tabelix.log";  // errors and events
inline constexpr const char* QueryLogName = "morvena.log"; // failures of OpenQuery
inline constexpr const char* CopyLogName = "dostev.log";   // failures of the bulk copy
inline constexpr const char* ProgramLogName = "vulk.log";  // failures of external programs

// How many lines a log keeps after a write: each write trims the file to its writer's own
// limit, and each step of the program has always kept the same number. In "tabelix.log" the
// events of a step (a file written, a form saved, a directory loaded) mostly keep the short
// history and the failures shown in a box mostly the long one, but not all: a step keeps its
// own number, whichever group its line falls in.
inline constexpr int ShortLogLines = 100;
inline constexpr int LongLogLines = 200;
// A note on the way (a print being prepared, a packing done).
inline constexpr int NoticeLogLines = 75;
// The program's version and a print template updated at start-up, and a restore that ended well.
inline constexpr int BriefLogLines = 50;
// A line that ShowAndLog logs, and the failures of OpenQuery ("morvena.log") and of the bulk
// copy ("dostev.log").
inline constexpr int ShowAndLogLines = 500;
// "backup.log" and "restore.log": every output line of the database service.
inline constexpr int ServiceLogLines = 10000;
