#pragma once

// The steps of the start-up sequence below the main window: the connection values from the
// settings (ReadConnectionValues, of the data module), the working folders, and the files
// that come with the program brought up to date.

#include "dm_unit.h"

#include <QString>

// Makes the working folders of the program folder that are missing, one level each, parents
// first; a folder that cannot be made is passed over.
void MakeWorkingFolders();

// Brings the sample command file of the recovery and the print templates up to date where
// they are exactly what an earlier version wrote; logs every template updated, or why none
// could be.
void BringProgramFilesUpToDate();
