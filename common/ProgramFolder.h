#pragma once

#include <QString>

// The program folder is the folder of the running executable; every path of the system is
// built from it. main() sets it from the executable's location; tests point it at a
// temporary folder.
QString ProgramFolder();
void SetProgramFolder(const QString& folder);

// ProgramFolder() + "/" + name.
QString ProgramPath(const QString& name);

// The executable's own path ("tabelix" in the program folder), and the same path with its
// extension replaced: ExecutablePathWithExtension(".log") is the program folder's
// "tabelix.log".
QString ExecutablePath();
QString ExecutablePathWithExtension(const QString& extension);
