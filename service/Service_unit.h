#pragma once

// The service flows below their windows: the restore from a backup and the recovery after a
// failure, each putting its new database in place through DatabasePlace_unit and asked for
// in one way (PlaceDatabaseAsAsked), what the start-up says about the database it opened, and
// where the user's guide is.

#include "DatabasePlace_unit.h"
#include "Outcome.h"

#include <QString>
#include <functional>

class IbDatabase;
class IbServices;
class QWidget;

// The connection values the start-up sequence set.
ConnectionValues StartupConnection();
// The connection values of a restore or a recovery: those the program connected with, or,
// without a connection (a start-up that could not open a damaged database), the settings'
// ones, read as the start-up reads them, which become the program's connection values;
// throws ECryptError as the start-up does.
ConnectionValues ServiceConnection(IbDatabase& database);

// Sets `service` up for the server of `connection` with its user and password, verbose, with
// `options`, and attaches it; throws IbError.
void AttachService(IbServices& service, unsigned options, const ConnectionValues& connection);

// The backup of the database of `connection` into `backupFile` through `service`, each line
// of the service's output given to `line`. The engine writes it under a temporary name, so a
// failing backup leaves the day's earlier one; the backup is put in place only when whole.
// A failure is shown over the main window and keeps 200 lines of "tabelix.log".
Outcome BackUpDatabase(IbServices& service, const ConnectionValues& connection,
                       const QString& backupFile, const std::function<void(const QString&)>& line);

// A check of whether a restore or a recovery may start: success for the empty text, otherwise
// the failure of that text (shown and logged with LongLogLines).
Outcome RefusalOutcome(const QString& text);

// Whether a restore over the database at `path` may start; the failure says why not: no
// database file, other attachments (without a connection, an engine of this computer that has
// the file open), or another program restoring it right now.
Outcome RestoreRefusal(IbDatabase& database, const QString& path);
// Whether the disk of the database at `path` has room for the database restored from
// `backupFile`; success too when the room cannot be read.
Outcome RestoreRoomRefusal(const QString& path, const QString& backupFile);
// The same for a disk with `available` bytes free (-1: not known).
Outcome RestoreRoomRefusal(const QString& path, const QString& backupFile, qint64 available);
// The bytes that the program may still write on the disk of `folder`, as the file system
// itself says (whatever the mounts: a folder in a chroot or a container has its room too);
// -1 when that cannot be read.
qint64 AvailableBytes(const QString& folder);

// The window's journal of the service's output: emptied once the service has started, then
// given every line.
struct RestoreJournal {
    std::function<void()> started;
    std::function<void(const QString&)> line;
};

// The restore of `backupFile` over the database of `connection`, once the person agreed:
// closes the program's `database`, holds the database file from here until the restored
// database has taken its place (nobody attaches meanwhile, and a workstation that tries is
// told to wait), restores into the file beside the database through `service` and puts the
// restored database in place (PutDatabaseInPlace). Whatever fails, the previous database is
// put back and reopened, or the boxes say where it is; when somebody attached since the check,
// nothing is done and the program is back on the database.
DatabasePlaceResult RestoreDatabase(IbDatabase& database, IbServices& service,
                                    const ConnectionValues& connection, const QString& backupFile,
                                    const RestoreJournal& journal);

// What the start-up must tell about the database it opened, or the empty text: that it is
// not online (shut down, as a restore killed part-way leaves it; `online` is then false, and
// the start-up maintenance does not run on it), or that an unfinished restore's file stands
// beside it. Either text says where the earlier database is.
QString DatabaseStartupWarning(IbDatabase& database, const QString& databasePath, bool* online);

// The command file of the recovery: the administrator's, SitePath("recover.sh"), when there
// is one, otherwise "recover.sh" in the program folder; and the repaired database it leaves
// in the program folder.
QString RecoverCommandFile();
// Whether the command file may be run for this user; the failure says why not: it, or a folder
// above it, may be changed by somebody other than root and the user (ChangeableByOthers).
// `real` gets the file to run.
Outcome RecoverCommandRefusal(QString* real = nullptr);
QString RepairedDatabaseFile();

// Whether the recovery may start; the failure says why not: no database named, no database
// file, a command file that others may change (RecoverCommandRefusal), or other attachments
// (without a connection, an engine of this computer that has the file open).
Outcome RecoveryRefusal(IbDatabase& database, const ConnectionValues& connection);

// The recovery after a failure, once the person agreed: closes the program's `database`, holds
// the database file while the command file runs with the connection name (the engine opens it
// for nobody, the command file included, which reads the file itself) and until the repaired
// database has taken its place (PutDatabaseInPlace; the damaged one becomes the safety copy).
// A command file that fails leaves the program without a connection.
DatabasePlaceResult RecoverDatabase(IbDatabase& database, const ConnectionValues& connection);

// What a restore or a recovery tells once the new database stands in place: a box captioned
// "Сообщение" and a line of tabelix.log that keeps `lineLimit` lines.
struct PlacedNotice {
    QString shown;
    bool withCancel = false; // OK and Cancel, either closes it; otherwise OK alone
    QString logged;
    int lineLimit = 0;
    bool loggedFirst = false; // the line is written before the box
};

// A new database put in place as the person asked for it, a restore or a recovery.
struct DatabasePlaceRequest {
    Outcome refusal;  // whether it may start
    QString question; // asked before anything is done
    // Whether it may start after all, checked once the person agreed; may be empty.
    std::function<Outcome()> refusalOnceAgreed;
    std::function<DatabasePlaceResult()> place;
    PlacedNotice placed;
};

// Asks, runs, shows and logs over `owner`: a refusal is shown and logged (LongLogLines) and
// nothing is asked; the question "Подтверждение" answered otherwise than Yes does nothing;
// the step's boxes are shown and logged (ShowDatabasePlaceOutcome) and, when its database
// stands in place, its notice. True then.
bool PlaceDatabaseAsAsked(const DatabasePlaceRequest& request, QWidget* owner);

// The restore of `backupFile` over the database the program has open (without a connection,
// the one the settings name), asked for over `owner`, naming the backup and where the current
// database is kept. `restore` runs RestoreDatabase on the connection with the window's
// journal.
bool RestoreDatabaseAsAsked(
    IbDatabase& database, const QString& backupFile,
    const std::function<DatabasePlaceResult(const ConnectionValues&)>& restore, QWidget* owner);

// The recovery after a failure of the database the program has open (without a connection,
// the one the settings name), asked for over `owner`, naming the command file and where the
// current database is kept.
bool RecoverDatabaseAsAsked(IbDatabase& database, QWidget* owner);

// The user's guide that comes with the program: doc/index.html in the folder of the executable
// (installed, /opt/tabelix/doc/index.html).
QString UserGuidePath();
// Success when the guide is there; otherwise the failure that says where it should be, with
// the lines tabelix.log keeps.
Outcome UserGuideAtHand();
