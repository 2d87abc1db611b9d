#include "DatabasePlace_unit.h"

#include "Archive_unit.h"
#include "EngineAccess.h"
#include "FbClient.h"
#include "IBFunctions_unit.h"
#include "IbServices.h"
#include "Interaction.h"
#include "Messages_unit.h"
#include "ProgramFolder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <unistd.h>

namespace {

constexpr const char* RestoreFailurePrefix = "Ошибка при восстановлении из резервной копии : ";

int EngineClosingWait = DefaultEngineClosingMilliseconds;

PlaceNotice Failure(const QString& text, bool overMainWindow) {
    return {PlaceNotice::Box::Failure, overMainWindow, text};
}

bool Reconnect(IbDatabase& database, const ConnectionValues& connection) {
    return ConnectDatabase(connection.name, database, connection.user, connection.password);
}

// Whether the database file `fresh` opens and is online, asked on a connection of its own
// through the server of the program's connection.
bool FreshDatabaseUsable(const QString& fresh, const ConnectionValues& connection) {
    const QString server = ConnectionServer(connection.name);
    IbDatabase opened;
    IbTransaction transaction(&opened);
    opened.setDefaultTransaction(&transaction);
    try {
        OpenOwnConnection(opened, server.isEmpty() ? fresh : server + u':' + fresh, connection);
    } catch (const IbError& e) {
        WriteLog(ProgramPath(MainLogName),
                 "Восстановленная база данных не открывается: " + e.text(), LongLogLines);
        return false;
    }
    const bool online = DatabaseOnline(opened);
    opened.closeQuietly();
    return online;
}

// Puts `fresh` at `path` and keeps what stood there as `previous` (which must not exist): the
// old file is linked to its new name first and the fresh one renamed over the path, so that
// the path never stands empty. Where the file system has no such names, two renames do it.
// False with the system's reason in `error`; everything then stays where it was.
bool SwapDatabaseFiles(const QString& fresh, const QString& path, const QString& previous,
                       QString* error) {
    const QByteArray from = QFile::encodeName(fresh);
    const QByteArray to = QFile::encodeName(path);
    const QByteArray kept = QFile::encodeName(previous);
    const auto failed = [error](const QString& text) {
        *error = text + ": " + SystemErrorText(errno);
        return false;
    };
    bool linked = true;
    if (link(to.constData(), kept.constData()) != 0) {
        linked = false;
        if (rename(to.constData(), kept.constData()) != 0) {
            return failed("Не удалось переименовать файл базы данных " + path + " в " + previous);
        }
    }
    if (rename(from.constData(), to.constData()) != 0) {
        const int reason = errno;
        if (linked) {
            unlink(kept.constData());
        } else {
            rename(kept.constData(), to.constData());
        }
        errno = reason;
        return failed("Не удалось поставить базу данных " + fresh + " на место " + path);
    }
    SyncFolderOf(path);
    return true;
}

// The restore's rollback box: the previous database reopened, or where it is.
PlaceNotice RollbackNotice(bool reopened, const QString& where) {
    QString text = "При выполнении восстановления из резервной копии возникли проблемы. ";
    if (reopened) {
        text += "Выполнен откат на прежнюю базу данных. ";
    } else {
        text += "Вернуть прежнюю базу данных не удалось, она находится в файле " + where + ". ";
    }
    text += "Для устранения проблемы обратитесь к разработчику.";
    return {PlaceNotice::Box::Rollback, false, text};
}

// Another workstation holds the database (it attached before the step could hold it): the new
// one is kept aside, and the previous database, which never left the path, is reopened.
DatabasePlaceResult KeptAsideForOthers(IbDatabase& database, const ConnectionValues& connection,
                                       const DatabasePlacement& placement) {
    QFile::remove(placement.freshAside);
    const bool moved = QFile::rename(placement.fresh, placement.freshAside);
    Reconnect(database, connection);
    DatabasePlaceResult result;
    result.notices << Failure(QString(AttachedUsersText) +
                                  ". База данных осталась прежней; восстановленная из резервной "
                                  "копии база данных сохранена в файле " +
                                  (moved ? placement.freshAside : placement.fresh) + ".",
                              false);
    return result;
}

// The swapped-in database did not open (`opened` false: ConnectDatabase has said why) or is
// not online: it goes aside and the previous one takes the path back in one step.
DatabasePlaceResult PreviousPutBack(IbDatabase& database, const ConnectionValues& connection,
                                    const DatabasePlacement& placement, bool opened) {
    if (opened) {
        database.closeQuietly();
    }
    const bool aside = SetFreshDatabaseAside(placement.path, placement.freshAside);
    const bool back = std::rename(QFile::encodeName(placement.safetyCopy).constData(),
                                  QFile::encodeName(placement.path).constData()) == 0;
    const bool reopened = back && Reconnect(database, connection);
    const QString where =
        QFile::exists(placement.safetyCopy) ? placement.safetyCopy : placement.path;
    DatabasePlaceResult result;
    if (placement.from == PlacedFrom::Backup) {
        result.notices << RollbackNotice(reopened, where);
        return result;
    }
    // The repaired file stays where the command file left it, for a look at it.
    result.notices << Failure(
        (opened ? "Восстановленная база данных не переведена в рабочий режим (остановлена), "
                  "она находится в файле "
                : "Восстановленная база данных не открывается, она находится в файле ") +
            (aside ? placement.freshAside : placement.path) + ". " +
            (reopened ? "Прежняя база данных возвращена на место: " + placement.path + "."
                      : "Прежняя база данных находится в файле " + where + "."),
        false);
    return result;
}

} // namespace

int OtherAttachments(IbDatabase& database) {
    if (!database.connected()) {
        return -1;
    }
    try {
        IbTransaction own(&database);
        IbQuery query;
        query.setDatabase(&database);
        query.setTransaction(&own);
        query.setSql("select count(*) from mon$attachments "
                     "where mon$attachment_id <> current_connection and mon$system_flag = 0");
        query.open();
        const int count = int(query.field(0).asInteger());
        query.close();
        own.commit();
        return count;
    } catch (const IbError& e) {
        WriteLog(ProgramPath(MainLogName), "Ошибка запроса подключений к базе данных: " + e.text(),
                 LongLogLines);
        return -1;
    }
}

bool DatabaseOnline(IbDatabase& database) {
    if (!database.connected()) {
        return false;
    }
    try {
        IbTransaction own(&database);
        IbQuery query;
        query.setDatabase(&database);
        query.setTransaction(&own);
        query.setSql("select mon$shutdown_mode from mon$database");
        query.open();
        const bool online = query.field(0).asInteger() == 0;
        query.close();
        own.commit();
        return online;
    } catch (const IbError& e) {
        WriteLog(ProgramPath(MainLogName), "Ошибка запроса состояния базы данных: " + e.text(),
                 LongLogLines);
        return false;
    }
}

void OpenOwnConnection(IbDatabase& database, const QString& databaseName,
                       const ConnectionValues& connection) {
    database.params << "user_name=" + connection.user << "password=" + connection.password
                    << "lc_ctype=WIN1251";
    database.databaseName = databaseName;
    database.open();
}

int EngineClosingMilliseconds() {
    return EngineClosingWait;
}

void SetEngineClosingMilliseconds(int milliseconds) {
    EngineClosingWait = milliseconds;
}

QString TakeDatabaseForStep(DatabaseFileHold& hold, const QString& path, bool engineClosing) {
    switch (hold.take(path, engineClosing ? EngineClosingWait : 0)) {
    case DatabaseFileHold::Outcome::Taken:
        return QString();
    case DatabaseFileHold::Outcome::InUse:
        return AttachedUsersText;
    case DatabaseFileHold::Outcome::Failed:
        break;
    }
    return "Не удалось занять файл базы данных " + path +
           " на время восстановления: " + hold.reason() + ". База данных осталась прежней.";
}

QString SafetyCopyName(const QString& databasePath) {
    const qsizetype slash = databasePath.lastIndexOf(u'/');
    const qsizetype dot = databasePath.lastIndexOf(u'.');
    const QString base = dot > slash + 1 ? databasePath.left(dot) : databasePath;
    return base + ".old";
}

bool KeepEarlierSafetyCopy(const QString& safetyCopy) {
    const QFileInfo earlier(safetyCopy);
    if (!earlier.exists() && !earlier.isSymLink()) {
        return true;
    }
    const QString base = safetyCopy.left(safetyCopy.size() - 4) + u'.' +
                         earlier.lastModified().toString("yyyyMMdd-HHmmss");
    QString kept = base + ".old";
    for (int n = 2; QFileInfo::exists(kept); ++n) {
        kept = base + u'-' + QString::number(n) + ".old";
    }
    return QFile::rename(safetyCopy, kept);
}

QString RestoringFileName(const QString& databasePath) {
    return databasePath + ".restoring";
}

QString RestoredKeptFileName(const QString& databasePath) {
    return databasePath + ".restored";
}

QStringList SafetyCopies(const QString& databasePath) {
    const QFileInfo safety(SafetyCopyName(databasePath));
    const QString base = safety.completeBaseName();
    const QFileInfoList found =
        safety.dir().entryInfoList({base + ".old", base + ".*.old"}, QDir::Files, QDir::Time);
    QStringList paths;
    for (const QFileInfo& info : found) {
        paths << info.filePath();
    }
    return paths;
}

bool SetFreshDatabaseAside(const QString& path, const QString& aside) {
    QFile::remove(aside);
    return link(QFile::encodeName(path).constData(), QFile::encodeName(aside).constData()) == 0 ||
           QFile::rename(path, aside);
}

DatabasePlaceResult PutDatabaseInPlace(IbDatabase& database, const ConnectionValues& connection,
                                       const DatabasePlacement& placement, DatabaseFileHold& hold) {
    if (placement.from == PlacedFrom::Backup) {
        // A service that failed may have left a database that opens but lacks part of its
        // data; the engine inside the program may also end a restore from a cut backup early
        // without an error, leaving the database shut down, as a restore keeps it until its
        // very end.
        if (!FreshDatabaseUsable(placement.fresh, connection)) {
            hold.release();
            return LeavePreviousInPlace(database, connection, placement,
                                        "восстановление не завершено, база данных не переведена "
                                        "в рабочий режим");
        }
    }
    // Nobody may have attached since the step's check: the file it held is still the one at
    // the path, or whoever attached to the file now there holds it.
    if (!hold.holds(placement.path)) {
        const QString refusal = TakeDatabaseForStep(hold, placement.path, true);
        if (refusal == AttachedUsersText && placement.from == PlacedFrom::Backup) {
            return KeptAsideForOthers(database, connection, placement);
        }
        if (!refusal.isEmpty()) {
            return LeavePreviousInPlace(database, connection, placement, refusal);
        }
    }
    QString error;
    if (!KeepEarlierSafetyCopy(placement.safetyCopy)) {
        error = "Не удалось сохранить прежнюю копию " + placement.safetyCopy;
    } else {
        SwapDatabaseFiles(placement.fresh, placement.path, placement.safetyCopy, &error);
    }
    // From here the path holds the database the program opens next.
    hold.release();
    if (!error.isEmpty()) {
        return LeavePreviousInPlace(database, connection, placement, error);
    }
    // The new database must be in normal use: one left shut down lets SYSDBA in and refuses
    // every other workstation.
    const bool opened = Reconnect(database, connection);
    if (!opened || !DatabaseOnline(database)) {
        return PreviousPutBack(database, connection, placement, opened);
    }
    DatabasePlaceResult placed;
    placed.setOutcome(Outcome::success());
    return placed;
}

DatabasePlaceResult PutDatabaseInPlace(IbDatabase& database, const ConnectionValues& connection,
                                       const DatabasePlacement& placement) {
    DatabaseFileHold hold;
    return PutDatabaseInPlace(database, connection, placement, hold);
}

DatabasePlaceResult LeavePreviousInPlace(IbDatabase& database, const ConnectionValues& connection,
                                         const DatabasePlacement& placement,
                                         const QString& reason) {
    DatabasePlaceResult result;
    if (placement.from == PlacedFrom::Repair) {
        Reconnect(database, connection);
        result.notices << Failure(reason + ". База данных оставлена на месте: " + placement.path +
                                      "; восстановленная база данных находится в файле " +
                                      placement.fresh + ".",
                                  false);
        return result;
    }
    QFile::remove(placement.fresh);
    result.notices << Failure(RestoreFailurePrefix + reason, true);
    database.closeQuietly();
    const bool present = QFileInfo(placement.path).isFile();
    const bool reopened = present && Reconnect(database, connection);
    const QStringList copies = SafetyCopies(placement.path);
    result.notices << RollbackNotice(reopened,
                                     present || copies.isEmpty() ? placement.path : copies.first());
    return result;
}

void ShowDatabasePlaceOutcome(const DatabasePlaceResult& result, QWidget* owner) {
    for (const PlaceNotice& notice : result.notices) {
        if (notice.box == PlaceNotice::Box::Rollback) {
            UserInteraction().showMessage(owner, "Ошибка", notice.text, Interaction::Icon::Error);
            WriteLog(ProgramPath(MainLogName), notice.text, LongLogLines);
        } else {
            Outcome failure = Outcome::failure(notice.text, LongLogLines);
            failure.setOverMainWindow(notice.overMainWindow);
            ShowFailure(failure, owner);
        }
    }
}
