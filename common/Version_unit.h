#pragma once

#include <QString>

// One text of the program's version block: 1 "CompanyName", 2 "FileDescription",
// 3 "FileVersion", 4 "Comments" (the release date dd.MM.yyyy); the empty text otherwise.
QString VersionInfoValue(int index);
