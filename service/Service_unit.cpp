#include "Service_unit.h"

#include "Archive_unit.h"
#include "FbClient.h"
#include "FileError.h"
#include "IBFunctions_unit.h"
#include "IbServices.h"
#include "Interaction.h"
#include "Messages_unit.h"
#include "ProgramFolder.h"
#include "SafeFile_unit.h"
#include "SharedEngine.h"
#include "dm_unit.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

QString Quoted(const QString& text) {
    return u'"' + text + u'"';
}

// The engine's tools that a command file runs take the user and password from these; the
// command file learns from TABELIX_FOLDER where to leave the repaired database (it need not
// lie in the program folder: the administrator's lies in /etc/opt/tabelix).
class ToolCredentials {
public:
    ToolCredentials(const QString& user, const QString& password) {
        for (const char* name : {"ISC_USER", "ISC_PASSWORD", "TABELIX_FOLDER"}) {
            saved_.append({name, qEnvironmentVariableIsSet(name), qgetenv(name)});
        }
        qputenv("ISC_USER", user.toLocal8Bit());
        qputenv("ISC_PASSWORD", password.toLocal8Bit());
        qputenv("TABELIX_FOLDER", QFile::encodeName(ProgramFolder()));
    }
    ~ToolCredentials() {
        for (const Saved& saved : saved_) {
            if (saved.set) {
                qputenv(saved.name, saved.value);
            } else {
                qunsetenv(saved.name);
            }
        }
    }
    ToolCredentials(const ToolCredentials&) = delete;
    ToolCredentials& operator=(const ToolCredentials&) = delete;

private:
    struct Saved {
        const char* name;
        bool set;
        QByteArray value;
    };
    QList<Saved> saved_;
};

// Runs the command file with the connection name and waits for it; its exit code.
int RunRecoverCommand(const QString& command, const ConnectionValues& connection) {
    ToolCredentials credentials(connection.user, connection.password);
    // Through the shell, so that the command file needs no execute permission. The
    // connection name goes as one argument, whatever it holds (a double quote in the path
    // would otherwise split it and name another file).
    return RunProgramAndWait("/bin/sh", {command, connection.name}, true,
                             "/bin/sh " + Quoted(command) + "  " + Quoted(connection.name));
}

bool Reconnect(IbDatabase& database, const ConnectionValues& connection) {
    return ConnectDatabase(connection.name, database, connection.user, connection.password);
}

// The step's hold of the database from its check until the swap; when it cannot be taken the
// program is back on the database it had open.
QString TakeDatabase(IbDatabase& database, DatabaseFileHold& hold,
                     const ConnectionValues& connection) {
    const bool wasConnected = database.connected();
    database.closeQuietly();
    const QString refusal =
        TakeDatabaseForStep(hold, ConnectionFile(connection.name), wasConnected);
    if (!refusal.isEmpty() && wasConnected) {
        Reconnect(database, connection);
    }
    return refusal;
}

// Why others keep a restore or a recovery off the database at `path`, or the empty text. A
// rename never fails on an open file here, so the engine is asked who else is attached: through
// the program's connection, or, without one, by taking the file for a moment.
QString OthersAttached(IbDatabase& database, const QString& path) {
    if (!database.connected()) {
        DatabaseFileHold probe;
        return TakeDatabaseForStep(probe, path, false);
    }
    return OtherAttachments(database) != 0 ? QString(AttachedUsersText) : QString();
}

} // namespace

ConnectionValues StartupConnection() {
    return {ConnectionName, ConnectionUser, ConnectionPassword};
}

ConnectionValues ServiceConnection(IbDatabase& database) {
    if (!database.connected()) {
        ReadConnectionValues();
    }
    return StartupConnection();
}

void AttachService(IbServices& service, unsigned options, const ConnectionValues& connection) {
    service.detach();
    service.serverName = ConnectionServer(connection.name);
    service.params.clear();
    service.params << "user_name=" + connection.user << "password=" + connection.password;
    service.verbose = true;
    service.options = options;
    service.attach();
}

namespace {

QString RestoreRefusalText(IbDatabase& database, const QString& path) {
    if (!QFileInfo(path).isFile()) {
        return MissingDatabaseText + path;
    }
    if (const QString others = OthersAttached(database, path); !others.isEmpty()) {
        return others;
    }
    const QString restoring = RestoringFileName(path);
    const QFileInfo leftover(restoring);
    if (leftover.exists() &&
        leftover.lastModified() > QDateTime::currentDateTime().addSecs(-StalePartSeconds)) {
        return "Файл " + restoring +
               " только что изменялся: базу данных сейчас восстанавливает другая программа. "
               "Дождитесь окончания ее работы.";
    }
    return QString();
}

} // namespace

Outcome RefusalOutcome(const QString& text) {
    return text.isEmpty() ? Outcome::success() : Outcome::failure(text, LongLogLines);
}

Outcome RestoreRefusal(IbDatabase& database, const QString& path) {
    return RefusalOutcome(RestoreRefusalText(database, path));
}

Outcome BackUpDatabase(IbServices& service, const ConnectionValues& connection,
                       const QString& backupFile, const std::function<void(const QString&)>& line) {
    WriteLog(ProgramPath(MainLogName), "Выполняется резервное копирование...", ShortLogLines);
    // The engine makes it under a name of its own, so that a failing backup leaves the day's
    // earlier one; the name does not end in ".gbk" and never shows in the list.
    TSafeFile backup(backupFile);
    QString failure;
    try {
        AttachService(service, IbServices::IgnoreLimbo | IbServices::NonTransportable, connection);
        WriteLog(ProgramPath(MainLogName), "Имя резервного файла : " + backupFile, LongLogLines);
        backup.prepareForWriter();
        // Backups of earlier days cut short by a kill; a running one keeps its file.
        backup.removeLeftovers();
        service.startBackup(ConnectionFile(connection.name), backup.writingPath());
        QString output;
        while (service.nextLine(output)) {
            line(output);
        }
        backup.lock();
        if (!backup.commit()) {
            failure = "Не удалось записать файл " + backupFile + ": " + backup.reason();
        }
    } catch (const IbError& e) {
        failure = e.text();
    }
    service.detach();
    if (failure.isEmpty()) {
        return Outcome::success();
    }
    backup.abandon();
    Outcome failed =
        Outcome::failure("Ошибка при выполнении резервного копирования : " + failure, LongLogLines);
    failed.setOverMainWindow();
    return failed;
}

Outcome RestoreRoomRefusal(const QString& path, const QString& backupFile) {
    return RestoreRoomRefusal(path, backupFile, AvailableBytes(QFileInfo(path).absolutePath()));
}

namespace {

QString RestoreRoomRefusalText(const QString& path, const QString& backupFile, qint64 available) {
    if (QFileInfo(backupFile).isDir()) {
        return QString(); // no backup: the service says so
    }
    // The restored database takes about as much as the current one, and no less than its
    // backup; a tenth more leaves the disk some room.
    const qint64 needed = qMax(QFileInfo(path).size(), QFileInfo(backupFile).size()) * 11 / 10;
    if (available < 0 || available >= needed) {
        return QString();
    }
    const auto megabytes = [](qint64 bytes) {
        return QString::number((bytes + 1024 * 1024 - 1) / (1024 * 1024));
    };
    return "Недостаточно места на диске для восстановления из резервной копии: нужно не "
           "меньше " +
           megabytes(needed) + " МБ в папке " + QFileInfo(path).absolutePath() + ", свободно " +
           megabytes(available) + " МБ. База данных осталась прежней.";
}

} // namespace

Outcome RestoreRoomRefusal(const QString& path, const QString& backupFile, qint64 available) {
    return RefusalOutcome(RestoreRoomRefusalText(path, backupFile, available));
}

qint64 AvailableBytes(const QString& folder) {
    struct statvfs disk {};
    if (statvfs(QFile::encodeName(folder).constData(), &disk) != 0) {
        return -1;
    }
    return qint64(disk.f_bavail) * qint64(disk.f_frsize);
}

// The restore never takes the database away before a whole one can take its place: the
// backup is restored into a file beside the database, which PutDatabaseInPlace checks and
// swaps in.
DatabasePlaceResult RestoreDatabase(IbDatabase& database, IbServices& service,
                                    const ConnectionValues& connection, const QString& backupFile,
                                    const RestoreJournal& journal) {
    const QString path = ConnectionFile(connection.name);
    const DatabasePlacement placement{PlacedFrom::Backup, path, RestoringFileName(path),
                                      SafetyCopyName(path), RestoredKeptFileName(path)};
    DatabaseFileHold hold;
    if (const QString refusal = TakeDatabase(database, hold, connection); !refusal.isEmpty()) {
        DatabasePlaceResult result;
        result.notices << PlaceNotice{PlaceNotice::Box::Failure, false, refusal};
        return result;
    }
    QFile::remove(placement.fresh); // what an interrupted restore left
    bool failed = false;
    QString failure;
    try {
        AttachService(service, IbServices::CreateNewDB | IbServices::UseAllSpace, connection);
        service.startRestore(backupFile, placement.fresh, 4096, 3000);
        if (journal.started) {
            journal.started();
        }
        WriteLog(ProgramPath(MainLogName),
                 "Восстановление базы данных из резервной копии : " + backupFile, LongLogLines);
        QString line;
        while (service.nextLine(line)) {
            if (journal.line) {
                journal.line(line);
            }
        }
    } catch (const IbError& e) {
        failed = true;
        failure = e.text();
    } catch (const FileError& e) {
        // the chosen backup that cannot be read
        failed = true;
        failure = e.text();
    }
    service.detach();
    if (failed) {
        hold.release();
        return LeavePreviousInPlace(database, connection, placement, failure);
    }
    return PutDatabaseInPlace(database, connection, placement, hold);
}

QString DatabaseStartupWarning(IbDatabase& database, const QString& databasePath, bool* online) {
    const bool isOnline = DatabaseOnline(database);
    if (online) {
        *online = isOnline;
    }
    const QStringList copies = SafetyCopies(databasePath);
    const QString earlier = copies.isEmpty()
                                ? QString("Прежних копий базы данных (%1) рядом с ней нет.")
                                      .arg(SafetyCopyName(databasePath))
                                : "Прежние копии базы данных: " + copies.join(", ") + ".";
    if (!isOnline) {
        return QString("База данных %1 не переведена в рабочий режим (остановлена): "
                       "так ее оставляет прерванное восстановление из резервной копии. "
                       "Обслуживание базы данных при запуске не выполнено, работать с ней "
                       "нельзя. %2 Восстановите базу данных из резервной копии или верните на "
                       "место прежнюю.")
            .arg(databasePath, earlier);
    }
    const QString restoring = RestoringFileName(databasePath);
    if (QFileInfo::exists(restoring)) {
        return QString("Рядом с базой данных найден файл незавершенного восстановления из "
                       "резервной копии %1: восстановление было прервано. База данных %2 "
                       "осталась прежней. %3 Файл %1 будет удален при следующем восстановлении.")
            .arg(restoring, databasePath, earlier);
    }
    return QString();
}

QString RecoverCommandFile() {
    const QString site = SitePath(QStringLiteral("recover.sh"));
    return QFileInfo::exists(site) ? site : ProgramPath(QStringLiteral("recover.sh"));
}

Outcome RecoverCommandRefusal(QString* real) {
    const QString command = RecoverCommandFile();
    const QString reason = ChangeableByOthers(command, real);
    if (reason.isEmpty()) {
        return Outcome::success();
    }
    return RefusalOutcome(
        "Командный файл восстановления " + command + " не запущен: " + reason +
        ". Командный файл, который запускает tabelix, может изменять только администратор "
        "(root) или вы сами: администратор кладет его в " +
        SitePath(QStringLiteral("recover.sh")) +
        " (владелец root, права 755, папки над ним изменяет только root).");
}

QString RepairedDatabaseFile() {
    return ProgramPath("new.gdb");
}

Outcome RecoveryRefusal(IbDatabase& database, const ConnectionValues& connection) {
    if (connection.name.isEmpty()) {
        return RefusalOutcome(NotConnectedText);
    }
    const QString path = ConnectionFile(connection.name);
    if (!QFileInfo(path).isFile()) {
        return RefusalOutcome(MissingDatabaseText + path);
    }
    if (const Outcome refusal = RecoverCommandRefusal(); refusal.failed()) {
        return refusal;
    }
    // A database too damaged to open is what the recovery is for.
    return RefusalOutcome(OthersAttached(database, path));
}

DatabasePlaceResult RecoverDatabase(IbDatabase& database, const ConnectionValues& connection) {
    const QString path = ConnectionFile(connection.name);
    DatabasePlaceResult result;
    // Judged again just before it runs, and run by its real path, so that what was judged is
    // what runs.
    const QString command = RecoverCommandFile();
    QString real;
    if (const Outcome refusal = RecoverCommandRefusal(&real); refusal.failed()) {
        result.notices << PlaceNotice{PlaceNotice::Box::Failure, false, refusal.text()};
        return result;
    }
    // Held while the command file runs, so that nobody saves into the database it repairs.
    DatabaseFileHold hold;
    if (const QString refusal = TakeDatabase(database, hold, connection); !refusal.isEmpty()) {
        result.notices << PlaceNotice{PlaceNotice::Box::Failure, false, refusal};
        return result;
    }
    // The shell would wait for ever on a pipe put under the command file's name.
    QString reason;
    if (const int checked = OpenRegularFile(real, O_RDONLY, &reason); checked >= 0) {
        close(checked);
    } else if (errno == EINVAL) {
        hold.release();
        Reconnect(database, connection);
        result.notices << PlaceNotice{PlaceNotice::Box::Failure, false,
                                      "Командный файл " + Quoted(command) +
                                          " не выполнен: " + reason + "."};
        return result;
    }
    if (RunRecoverCommand(real, connection) != 0) {
        result.notices << PlaceNotice{PlaceNotice::Box::Failure, false,
                                      "Не удается выполнить команду " + Quoted(command) + u' ' +
                                          Quoted(path)};
        return result;
    }
    const QString repaired = RepairedDatabaseFile();
    if (QFileInfo(repaired).isFile()) {
        return PutDatabaseInPlace(
            database, connection,
            {PlacedFrom::Repair, path, repaired, SafetyCopyName(path), repaired}, hold);
    }
    hold.release();
    Reconnect(database, connection);
    result.notices << PlaceNotice{PlaceNotice::Box::Failure, false,
                                  "Командный файл " + Quoted(command) +
                                      " не оставил восстановленную базу данных " + repaired +
                                      ". База данных оставлена на месте: " + path + "."};
    return result;
}

bool PlaceDatabaseAsAsked(const DatabasePlaceRequest& request, QWidget* owner) {
    if (!ShowFailure(request.refusal, owner)) {
        return false;
    }
    if (UserInteraction().ask(owner, "Подтверждение", request.question, Interaction::Icon::Question,
                              {Interaction::Button::Yes, Interaction::Button::No}) !=
        Interaction::Button::Yes) {
        return false;
    }
    if (request.refusalOnceAgreed && !ShowFailure(request.refusalOnceAgreed(), owner)) {
        return false;
    }
    const DatabasePlaceResult result = request.place();
    ShowDatabasePlaceOutcome(result, owner);
    if (result.failed()) {
        return false;
    }
    const PlacedNotice& notice = request.placed;
    const auto log = [&notice] {
        WriteLog(ProgramPath(MainLogName), notice.logged, notice.lineLimit);
    };
    if (notice.loggedFirst) {
        log();
    }
    if (notice.withCancel) {
        UserInteraction().ask(owner, "Сообщение", notice.shown, Interaction::Icon::Information,
                              {Interaction::Button::Ok, Interaction::Button::Cancel});
    } else {
        UserInteraction().showMessage(owner, "Сообщение", notice.shown,
                                      Interaction::Icon::Information);
    }
    if (!notice.loggedFirst) {
        log();
    }
    return true;
}

bool RestoreDatabaseAsAsked(
    IbDatabase& database, const QString& backupFile,
    const std::function<DatabasePlaceResult(const ConnectionValues&)>& restore, QWidget* owner) {
    const ConnectionValues connection = ServiceConnection(database);
    const QString path = ConnectionFile(connection.name);
    DatabasePlaceRequest request;
    request.refusal = RestoreRefusal(database, path);
    request.question = "Восстановить базу данных из резервной копии " + backupFile +
                       "? Текущая база данных " + path + " будет сохранена в файле " +
                       SafetyCopyName(path) + ".";
    request.refusalOnceAgreed = [&] { return RestoreRoomRefusal(path, backupFile); };
    request.place = [&] { return restore(connection); };
    const QString done = "Процесс восстановления завершен успешно.";
    request.placed = {done, true, done, BriefLogLines, false};
    return PlaceDatabaseAsAsked(request, owner);
}

bool RecoverDatabaseAsAsked(IbDatabase& database, QWidget* owner) {
    const ConnectionValues connection = ServiceConnection(database);
    const QString path = ConnectionFile(connection.name);
    DatabasePlaceRequest request;
    request.refusal = RecoveryRefusal(database, connection);
    request.question = "Восстановить базу данных " + path + " после сбоя командным файлом " +
                       RecoverCommandFile() + "? Текущая база данных будет сохранена в файле " +
                       SafetyCopyName(path) + ".";
    request.place = [&] { return RecoverDatabase(database, connection); };
    request.placed = {"Восстановление базы успешно завершено. Нажмите любую клавишу...", false,
                      "Восстановление базы данных прошло успешно.", ShortLogLines, true};
    return PlaceDatabaseAsAsked(request, owner);
}

QString UserGuidePath() {
    return ExecutableFolder() + "/doc/index.html";
}

Outcome UserGuideAtHand() {
    if (QFileInfo(UserGuidePath()).isFile()) {
        return Outcome::success();
    }
    return Outcome::failure("Руководство пользователя не найдено: нет файла " +
                                QDir::toNativeSeparators(UserGuidePath()) +
                                ". Руководство устанавливается вместе с программой в папку doc "
                                "рядом с ней; установите программу заново.",
                            ShortLogLines);
}
