#include "Service_unit.h"

#include "Archive_unit.h"
#include "EngineAccess.h"
#include "FbClient.h"
#include "IBFunctions_unit.h"
#include "IbServices.h"
#include "Interaction.h"
#include "Messages_unit.h"
#include "ProgramFolder.h"
#include "dm_unit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <unistd.h>

namespace {

// A recovery whose command file failed leaves the program without a connection, and the
// user may run it again from there: this is the connection name it left closed. Without a
// connection from start-up the recovery refuses, since the settings may name no database.
QString RecoveryLeftClosed;

void Report(const QString& text, int lineLimit, QWidget* owner) {
    ShowAndLog(text, QString(), ShowFlag, owner);
    WriteLog(ProgramPath(MainLogName), text, lineLimit);
}

QString Quoted(const QString& text) {
    return u'"' + text + u'"';
}

// Reopens the program's connection; false (with ConnectDatabase's own box) when it cannot.
bool Reconnect() {
    const bool connected =
        ConnectDatabase(ConnectionName, dm->IBDB, ConnectionUser, ConnectionPassword);
    RecoveryLeftClosed = connected ? QString() : ConnectionName;
    return connected;
}

// Gives the previous database its path back (over whatever stands there, in one step) and
// reopens it; says where it is.
QString PutPreviousBack(const QString& safetyCopy, const QString& path) {
    if (std::rename(QFile::encodeName(safetyCopy).constData(),
                    QFile::encodeName(path).constData()) == 0 &&
        Reconnect()) {
        return "Прежняя база данных возвращена на место: " + path + ".";
    }
    const QString where = QFile::exists(safetyCopy) ? safetyCopy : path;
    return "Прежняя база данных находится в файле " + where + ".";
}

// The engine's tools that a command file runs take the user and password from these.
class ToolCredentials {
public:
    ToolCredentials(const QString& user, const QString& password) {
        for (const char* name : {"ISC_USER", "ISC_PASSWORD"}) {
            saved_.append({name, qEnvironmentVariableIsSet(name), qgetenv(name)});
        }
        qputenv("ISC_USER", user.toLocal8Bit());
        qputenv("ISC_PASSWORD", password.toLocal8Bit());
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
                 200);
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
                 200);
        return false;
    }
}

void OpenOwnConnection(IbDatabase& database, const QString& connectionName) {
    database.params << "user_name=" + ConnectionUser << "password=" + ConnectionPassword
                    << "lc_ctype=WIN1251";
    database.databaseName = connectionName;
    database.open();
}

bool SetFreshDatabaseAside(const QString& path, const QString& aside) {
    QFile::remove(aside);
    return link(QFile::encodeName(path).constData(), QFile::encodeName(aside).constData()) == 0 ||
           QFile::rename(path, aside);
}

int OtherAttachmentsOf(const QString& connectionName) {
    IbDatabase database;
    IbTransaction transaction(&database);
    database.setDefaultTransaction(&transaction);
    try {
        KeepTerminationSignals keep;
        OpenOwnConnection(database, connectionName);
    } catch (const IbError&) {
        return -1;
    }
    const int count = OtherAttachments(database);
    try {
        database.close();
    } catch (const IbError&) {
        // only asked; nothing to keep
    }
    return count;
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

bool PutDatabaseInPlace(const QString& fresh, const QString& path, const QString& previous,
                        QString* error) {
    const QByteArray from = QFile::encodeName(fresh);
    const QByteArray to = QFile::encodeName(path);
    const QByteArray kept = QFile::encodeName(previous);
    const auto failed = [error](const QString& text) {
        if (error) {
            *error = text + ": " + SystemErrorText(errno);
        }
        return false;
    };
    // A second name for the old file, then the new one over the first name: the path never
    // stands empty. Where the file system has no such names, two renames do it.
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
        return QString("База данных %1 не переведена в рабочий режим (остановлена, shutdown): "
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

QString RecoverCommandFile() {
    return ProgramPath("recover.sh");
}

QString RepairedDatabaseFile() {
    return ProgramPath("new.gdb");
}

void RecoverDatabase(QWidget* owner) {
    IbDatabase& database = dm->IBDB;
    if (ConnectionName.isEmpty() ||
        (!database.connected() && RecoveryLeftClosed != ConnectionName)) {
        Report(NotConnectedText, 200, owner);
        return;
    }
    const QString path = ConnectionFile(ConnectionName);
    if (!QFileInfo(path).isFile()) {
        Report(MissingDatabaseText + path, 200, owner);
        return;
    }
    // A rename never fails on an open file here, so the engine is asked who else is attached.
    const int others =
        database.connected() ? OtherAttachments(database) : OtherAttachmentsOf(ConnectionName);
    if (others > 0 || (others < 0 && database.connected())) {
        Report(AttachedUsersText, 200, owner);
        return;
    }

    if (UserInteraction().ask(
            owner, "Подтверждение",
            "Восстановить базу данных " + path + " после сбоя командным файлом " +
                RecoverCommandFile() + "? Текущая база данных будет сохранена в файле " +
                SafetyCopyName(path) + ".",
            Interaction::Icon::Question,
            {Interaction::Button::Yes, Interaction::Button::No}) != Interaction::Button::Yes) {
        return;
    }
    try {
        database.close();
    } catch (const IbError&) {
        // the connection is gone either way
    }
    RecoveryLeftClosed = ConnectionName;
    const QString command = RecoverCommandFile();
    int result;
    {
        ToolCredentials credentials(ConnectionUser, ConnectionPassword);
        // Through the shell, so that the command file needs no execute permission. The
        // connection name goes as one argument, whatever it holds (a double quote in the
        // path would otherwise split it and name another file).
        result = RunProgramAndWait("/bin/sh", {command, ConnectionName}, true,
                                   "/bin/sh " + Quoted(command) + "  " + Quoted(ConnectionName));
    }
    if (result != 0) {
        Report("Не удается выполнить команду " + Quoted(command) + u' ' + Quoted(path), 200, owner);
        return;
    }

    const QString repaired = RepairedDatabaseFile();
    const QString safetyCopy = SafetyCopyName(path);
    if (!QFileInfo(repaired).isFile()) {
        Reconnect();
        Report("Командный файл " + Quoted(command) + " не оставил восстановленную базу данных " +
                   repaired + ". База данных оставлена на месте: " + path + ".",
               200, owner);
        return;
    }
    if (!KeepEarlierSafetyCopy(safetyCopy)) {
        Reconnect();
        Report("Не удалось сохранить прежнюю копию " + safetyCopy +
                   ". База данных оставлена на месте: " + path +
                   "; восстановленная база данных находится в файле " + repaired + ".",
               200, owner);
        return;
    }
    QString error;
    if (!PutDatabaseInPlace(repaired, path, safetyCopy, &error)) {
        Reconnect();
        Report(error + ". База данных оставлена на месте: " + path +
                   "; восстановленная база данных находится в файле " + repaired + ".",
               200, owner);
        return;
    }
    // A repaired database must be in normal use: one left shut down lets SYSDBA in and
    // refuses every other workstation.
    const bool opened = Reconnect();
    if (!opened || !DatabaseOnline(database)) {
        if (opened) {
            try {
                database.close();
            } catch (const IbError&) {
                // given up either way
            }
            RecoveryLeftClosed = ConnectionName;
        }
        // The repaired file stays where the command file left it, for a look at it.
        const QString kept = SetFreshDatabaseAside(path, repaired) ? repaired : path;
        Report((opened ? "Восстановленная база данных не переведена в рабочий режим "
                         "(остановлена, shutdown), она находится в файле "
                       : "Восстановленная база данных не открывается, она находится в файле ") +
                   kept + ". " + PutPreviousBack(safetyCopy, path),
               200, owner);
        return;
    }
    WriteLog(ProgramPath(MainLogName), "Восстановление базы данных прошло успешно.", 100);
    UserInteraction().showMessage(owner, "Сообщение",
                                  "Восстановление базы успешно завершено. Нажмите любую клавишу...",
                                  Interaction::Icon::Information);
}
