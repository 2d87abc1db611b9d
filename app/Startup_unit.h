#pragma once

// The steps of the start-up sequence below the main window: the connection values from the
// settings, the working folders, and the files that come with the program brought up to date.

#include <QString>

// The database name as the start-up builds it: the path alone for the engine inside the
// program (an empty server), else server + ":" + path.
QString ConnectionNameOf(const QString& server, const QString& path);

// Sets ConnectionName, ConnectionUser and ConnectionPassword from the settings file; throws
// ECryptError for a stored password that cannot be unscrambled.
void ReadConnectionValues();

// Makes the working folders of the program folder that are missing, one level each, parents
// first; a folder that cannot be made is passed over.
void MakeWorkingFolders();

// Brings the sample command file of the recovery and the print templates up to date where
// they are exactly what an earlier version wrote; logs every template updated, or why none
// could be.
void BringProgramFilesUpToDate();
