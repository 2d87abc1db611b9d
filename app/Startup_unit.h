#pragma once

// The start-up sequence below the main window, and its steps: the connection values from the
// settings (ReadConnectionValues, of the data module), the working folders, and the files
// that come with the program brought up to date.

#include "dm_unit.h"

#include <QString>

class QWidget;
class TStatusBar;

// Run once when the main window is first shown: reads the connection values, connects the data
// module's database, makes the working folders, says what must be said about the database
// before anything else (DatabaseStartupWarning), runs the start-up maintenance on an online
// database with the main window's `statusBar`, brings the program's files up to date and logs
// the version. When the database does not open, a box over `mainWindow` says so and the rest
// is skipped: false then.
bool RunStartupSequence(TStatusBar* statusBar, QWidget* mainWindow);
// What the main window's caption says after its designed text once the sequence has run: the
// version and its date.
QString VersionCaption();

// Makes the working folders of the program folder that are missing, one level each, parents
// first; a folder that cannot be made is passed over.
void MakeWorkingFolders();

// Brings the sample command file of the recovery and the print templates up to date where
// they are exactly what an earlier version wrote; logs every template updated, or why none
// could be.
void BringProgramFilesUpToDate();
