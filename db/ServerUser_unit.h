#pragma once

// The database of a server owned by a database user of the program's own. Desks that connect
// as SYSDBA hold the server's master password in their settings, with which anybody who reads
// them may do anything to every database of that server. The program's user owns its one
// database, and so may change its tables (every start completes them), and has no rights
// beyond it: it may not make databases, and reads no other database's tables.

#include <QString>

struct ServerDatabasePlan {
    QString server;        // the server's name or address
    QString path;          // the database file, as the server sees it; must not exist
    QString user;          // the program's user: made when the server has none of that name
    QString password;      // its password
    QString adminPassword; // SYSDBA's, for the steps only the administrator may take; not kept
};

// The name of a user of the server as the program writes it: letters, digits and "_",
// beginning with a letter, at most 31 characters, in upper case; empty when `name` is no
// such name or is SYSDBA.
QString ServerUserName(const QString& name);

// Makes the user (unless the server has it; its password must then be `password`), lets it
// make a database for as long as it takes to make this one as that user, so that it owns it,
// puts the rows that come with a new database in, and takes that right back. The steps of
// the administrator run in a database of their own beside the new one, dropped at the end.
// Throws std::runtime_error with what failed; whatever it made is taken back first.
void CreateServerDatabase(const ServerDatabasePlan& plan);
