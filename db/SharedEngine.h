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

// The folder of the lock table that the engines inside the programs of this computer share:
// the one FIREBIRD_LOCK names, else /tmp/firebird.
QString EngineLockFolder();
// Why the engine inside the program must not work through its lock folder, or the empty text.
// Whoever may change the lock table can make two programs take each other's lines for their
// own, and a saved value is lost: the folder must be a folder of root or firebird, of the
// group firebird, that nobody else may write, with the sticky bit, so that no member removes
// another's lock file. The text names the folder and how an administrator mends it.
QString EngineLockFolderRefusal();

// Whether the engine's text is its refusal of a database file that a process in the engine's
// default way holds on this computer (a program of an earlier version, a Firebird tool started
// by hand), and what the program says instead.
bool HeldByAnotherEngine(const QString& engineText);
inline constexpr const char* HeldByAnotherEngineText =
    "База данных открыта другой программой на этом компьютере, которая не дает работать с ней "
    "одновременно (программой прежней версии или средством Firebird, запущенным вручную). "
    "Закройте ее и повторите. Чтобы с одной базой работали несколько рабочих мест, их "
    "подключают к серверу Firebird: обратитесь к администратору.";

// A service step's hold of a database file of this computer, from its check for other
// attachments until it has put the new database in place. An engine opens a database file only
// under a lock of its own on it (shared in the Classic way of the program's engine, exclusive in
// a server's), which the hold takes first and refuses it: no workstation can attach meanwhile,
// embedded or through the server of this computer. Taking it is the check itself: an engine
// that has the file open (an attachment of anybody, a running service) makes it fail. A marker
// beside the file, locked while the hold lasts, tells a workstation that is refused why. The
// system releases both locks when the process ends, killed or not, so the database is never
// left taken.
class DatabaseFileHold {
public:
    enum class Outcome {
        Taken,
        InUse,  // an engine has the file open, or another step holds it
        Failed, // the file cannot be opened: reason() says why
    };
    DatabaseFileHold() = default;
    ~DatabaseFileHold();
    DatabaseFileHold(const DatabaseFileHold&) = delete;
    DatabaseFileHold& operator=(const DatabaseFileHold&) = delete;

    // Takes the file at `path`. An engine that is still closing the file (a server that has
    // just seen the program's own attachment go) is waited for up to `waitMilliseconds`.
    Outcome take(const QString& path, int waitMilliseconds);
    // Whether the file now standing at `path` is the one held.
    bool holds(const QString& path) const;
    bool held() const { return file_ >= 0; }
    void release();
    QString reason() const { return reason_; }

private:
    int file_ = -1;
    int marker_ = -1;
    QString markerPath_;
    QString reason_;
};

// The marker of a hold of the database file at `databasePath`: the file's real path with
// ".service" appended.
QString DatabaseHoldMarkerName(const QString& databasePath);
// Whether a service step holds the database file at `databasePath` now.
bool DatabaseHeldByServiceStep(const QString& databasePath);
// What a workstation is told when the engine refused it a database file that a service step of
// this computer holds, or the empty text when the engine's refusal is not that.
QString ServiceStepWaitText(const QString& engineText);
