#pragma once

#include <QString>

// The program folder holds the program's data; every path of the system is built from it.
// It is the folder of the running executable (a program started from a build keeps
// everything beside it), unless the program's command line names another with
// "--data-folder <folder>", as the installed command does: installed, the programs are
// root's in /opt/tabelix and the data the group's in /var/opt/tabelix. main() sets it; tests
// point it at a temporary folder.
QString ProgramFolder();
void SetProgramFolder(const QString& folder);

// Takes "--data-folder <folder>" out of the command line and gives the folder as an absolute
// path; the empty text when the command line has none.
QString TakeDataFolderOption(int& argc, char** argv);

// ProgramFolder() + "/" + name.
QString ProgramPath(const QString& name);

// The folder of the running executable, where programs that come beside it are looked for
// (the archiver rar), so that no member of the group can put one among the data for the
// others to run. main() sets it; unset (tests), it is the program folder.
QString ExecutableFolder();
void SetExecutableFolder(const QString& folder);

// The administrator's folder for the settings of this computer, /etc/opt/tabelix: root's, so
// that what it names (the archiver, the recovery's command file) is run for every user as
// only root chose it. Tests point it at a folder of their own.
QString SiteFolder();
void SetSiteFolder(const QString& folder);
// SiteFolder() + "/" + name.
QString SitePath(const QString& name);

// The executable's own path ("tabelix" in the program folder), and the same path with its
// extension replaced: ExecutablePathWithExtension(".log") is the program folder's
// "tabelix.log".
QString ExecutablePath();
QString ExecutablePathWithExtension(const QString& extension);
