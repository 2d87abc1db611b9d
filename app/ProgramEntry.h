#pragma once

#include <functional>

// The program: the application object, the data module, the main window with its start-up
// sequence, and the message loop until the main window closes; then the main window and the
// data module go, which ends the open transaction by its default action, commit. Gives the
// process's exit code. The program folder is the executable's, or the one the command line
// names with "--data-folder <folder>". `afterStart` runs once the start-up sequence is over,
// before the message loop.
int RunTabelix(int& argc, char** argv, const std::function<void()>& afterStart = {});
