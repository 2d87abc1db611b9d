#pragma once

// The engine inside the program runs in its Classic way, in which several processes share a
// database file through the engine's lock table in /tmp/firebird: two users of one computer
// work on one database at once. In its default way the engine takes the file for its own
// process. The engine reads its way from the firebird.conf of its root folder, which the
// environment variable FIREBIRD names, once, when it first starts in a process; so the
// program gives it a root of its own: links to every entry of the installed engine's folder
// but firebird.conf, and a firebird.conf that sets the way and then includes the installed
// engine's own.

#include <QString>

// Makes `folder` such a root, or brings the one there up to date. The folder must be the
// user's alone, since the engine loads its plugins from it: a folder (not a link) of this
// user that nobody else may enter; one that is not is left as it is. Gives whether `folder`
// is such a root now.
bool MakeSharedEngineRoot(const QString& folder);

// The root of this user: "tabelix-engine-<user id>" in the temporary folder.
QString SharedEngineRootOfUser();

// Names the program's own engine root in FIREBIRD, once per process, before the engine first
// starts: the user's root, or, when that place is not the user's alone, a new folder that is
// removed when the process ends. When no root can be made, the engine keeps its default way.
// Every attachment and service of the wrapper calls it first; the programs call it before
// anything else, while they have one thread.
void UseSharedEngine();

// Whether the engine's text is its refusal of a database file that a process in the engine's
// default way holds on this computer (a program of an earlier version, a Firebird tool started
// by hand), and what the program says instead.
bool HeldByAnotherEngine(const QString& engineText);
inline constexpr const char* HeldByAnotherEngineText =
    "База данных открыта другой программой на этом компьютере, которая не дает работать с ней "
    "одновременно (программой прежней версии или средством Firebird, запущенным вручную). "
    "Закройте ее и повторите. Как работать с одной базой на нескольких местах, сказано в "
    "README, раздел \"Several workstations on one database\".";
