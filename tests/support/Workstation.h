#pragma once

// The program as a second workstation of the tests' database: tabelix-child (tests/app) in a
// process of its own, with a data folder whose settings name that database.

#include <QString>
#include <QStringList>

class IbDatabase;
class TestDatabase;

// Writes the settings of the program folder `folder` so that the program started there
// connects to `database` as its user ("IB Server", "IB datafile", "User name", "Password").
void WriteConnectionSettings(const QString& folder, const TestDatabase& database);

// The data folder of a second workstation: a folder of its own inside `parent` with
// settings that name `database`.
QString MakeWorkstationFolder(const QString& parent, const TestDatabase& database);

// The lines a second workstation printed that are boxes, without "box: ".
QStringList WorkstationBoxes(const QStringList& lines);

// Stores the own organisation (an institution, number 5) and two insurance companies (7 and
// 12) through `database`, so that a workstation can save a form of either; false when a
// statement fails.
bool StoreWorkstationDirectories(IbDatabase& database);

// What a workstation is told when it tries to attach while a restore or a recovery of this
// computer holds the database at `path`, and the box the start-up's connection shows with it.
QString WaitForTheServiceText(const QString& path);
QString WaitForTheServiceBox(const QString& path);
// The companies (SMO_ID, in order) of the forms stored in the database file at `path`, opened
// the way `database` is reached; the engine's text when it cannot be opened.
QStringList FormsStoredIn(const TestDatabase& database, const QString& path);

// The box of a saved form.
inline constexpr const char* FormSavedBox = "Данные сохранены. Нажмите любую клавишу...";

// Zeroes the first page (the header) of the database file at `path`, as a failing disk does,
// so that the engine no longer opens it; false when it cannot.
bool ZeroFirstPage(const QString& path);
