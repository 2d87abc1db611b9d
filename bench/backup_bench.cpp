// The backup and the restore of the backup window against the engine's own tool, gbak, on
// the same database files:
// - a small database (the one the start-up makes, with its templates) and one of some tens
//   of MB (the same with a table of rows and its index);
// - the window's backup ("Начать копирование") against `gbak -b -g -nt`, and the window's
//   restore ("Начать восстановление" of that backup, over the program's database) against
//   `gbak -c` of the same backup into a new file with the window's page size and buffers;
// - the window's runs each with an empty and with a full service log beside the backups
//   (backup.log / restore.log of 10,000 lines, the most the window keeps).
// Every round runs each of them once, in turn, after one untimed round; the medians of the
// rounds are printed with the ratios window / gbak, and the verdict against the target: every
// ratio at most 1.2. Exits with 2 when a ratio is over it, 1 when a run failed. The databases
// and backups are in /dev/shm where it exists, or with "disk" in the temporary folder.
//
//     backup_bench [rounds [rows [disk]]]    (run with QT_QPA_PLATFORM=offscreen where there
//     is no display; 7 rounds and 400,000 rows of the larger database unless told)

#include "BenchProgram.h"
#include "FbClient.h"
#include "IBFunctions_unit.h"
#include "Messages_unit.h"
#include "ProgramFolder.h"
#include "Service_unit.h"
#include "Settings_unit.h"
#include "StatusBarWindow.h"
#include "dm_unit.h"
#include "form_BackupRestore.h"

#include <QAction>
#include <QApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTableWidget>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr double Target = 1.2;
constexpr int FullLogLines = 10000;

enum Run {
    GbakBackup,
    BackupEmptyLog,
    BackupFullLog,
    GbakRestore,
    RestoreEmptyLog,
    RestoreFullLog,
    RunCount
};
const char* const RunNames[RunCount] = {
    "gbak -b", "window backup, empty log",  "window backup, full log",
    "gbak -c", "window restore, empty log", "window restore, full log"};

BenchInteraction* seam = nullptr;

struct Size {
    Size(const char* name, int rows) : name(name), rows(rows) {}
    const char* name;
    int rows; // of the table added to the start-up's database
    qint64 databaseBytes = 0;
    qint64 backupBytes = 0;
    std::vector<double> times[RunCount];
    double median(int run) const {
        std::vector<double> sorted = times[run];
        std::sort(sorted.begin(), sorted.end());
        const size_t n = sorted.size();
        return n == 0 ? 0 : n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    }
};

// The engine's tool, timed from its start to its end; false when it failed.
bool RunGbak(const QStringList& arguments, double& seconds) {
    QProcess gbak;
    gbak.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer timer;
    timer.start();
    gbak.start("gbak", arguments);
    if (!gbak.waitForFinished(600000) || gbak.exitStatus() != QProcess::NormalExit ||
        gbak.exitCode() != 0) {
        return Fail("gbak " + arguments.join(' ') + ": " + QString::fromLocal8Bit(gbak.readAll()) +
                    gbak.errorString());
    }
    seconds = timer.nsecsElapsed() / 1e9;
    return true;
}

// A service log of the most lines the window keeps, in the form of the lines it writes.
void FillLog(const QString& path) {
    QFile log(path);
    if (!log.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return;
    }
    QByteArray bytes;
    const QByteArray stamp =
        QDateTime::currentDateTime().toString("dd.MM.yyyy HH:mm:ss").toUtf8() + " -- ";
    for (int i = 0; i < FullLogLines; ++i) {
        bytes +=
            stamp + "gbak:    writing data for table RP_CELL " + QByteArray::number(i) + "\r\n";
    }
    log.write(bytes);
}

qint64 LogLines(const QString& path) {
    QFile log(path);
    return log.open(QIODevice::ReadOnly) ? log.readAll().count('\n') : -1;
}

// Makes the database of the size in the program folder and connects the program to it, as
// the start-up does.
bool MakeDatabase(const QString& folder, TStatusBar* bar, Size& size) {
    dm->IBDB.closeQuietly();
    const QString gdb = QDir(folder).filePath(QString("bench-%1.gdb").arg(size.rows));
    QFile::remove(gdb);
    IbDatabase::createDatabase(gdb, "SYSDBA", "", 4096, "WIN1251");
    ConnectionName = gdb;
    ConnectionUser = "SYSDBA";
    ConnectionPassword = "";
    if (!ConnectDatabase(gdb, dm->IBDB, "SYSDBA", "")) {
        return Fail("no connection to " + gdb);
    }
    seam->messages.clear();
    StartupMaintenance(dm->IBDB, StatusBarWindow(bar, MainWindowWidget(),
                                                 StatusBarWindow::Bar::ShownWhileLoading));
    if (!seam->messages.isEmpty()) {
        return Fail("start-up showed: " + seam->messages.join(" | "));
    }
    if (size.rows > 0 &&
        (!ExecuteSql(dm->IBDB,
                     "create table bench_rows (n integer not null primary key, "
                     "org_id integer, name varchar(80), value_text varchar(20))",
                     true) ||
         !ExecuteSql(dm->IBDB,
                     QString("execute block as declare i integer = 0; begin while (i < %1) do "
                             "begin insert into bench_rows values (:i, mod(:i, 500), "
                             "'Учреждение здравоохранения № ' || :i, :i * 7); i = i + 1; end "
                             "end")
                         .arg(size.rows),
                     true) ||
         !ExecuteSql(dm->IBDB, "create index bench_rows_org on bench_rows (org_id)", true))) {
        return Fail("the rows were not made");
    }
    dm->IBDB.closeQuietly();
    size.databaseBytes = QFileInfo(gdb).size();
    return ConnectDatabase(gdb, dm->IBDB, "SYSDBA", "") || Fail("no connection to " + gdb);
}

bool LastMessageIs(const QString& text) {
    if (seam->messages.size() == 1 && seam->messages.last().endsWith(text)) {
        return true;
    }
    return Fail("the window showed: " + seam->messages.join(" | "));
}

// One round over the size: every run once, in turn.
bool Round(TformBackupRestore& form, const QString& archive, Size& size, bool timed) {
    const QString database = ConnectionName;
    const QString backup =
        QDir(archive).filePath(TformBackupRestore::BackupFileName(QDate::currentDate()));
    const QString gbakBackup = QDir(archive).filePath("gbak.gbk");
    const QString gbakRestored = QDir(QFileInfo(database).path()).filePath("gbak-restored.gdb");
    double seconds[RunCount] = {};

    if (!RunGbak({"-b", "-g", "-nt", "-user", "SYSDBA", database, gbakBackup},
                 seconds[GbakBackup])) {
        return false;
    }
    for (const Run run : {BackupEmptyLog, BackupFullLog}) {
        const QString log = QDir(archive).filePath("backup.log");
        QFile::remove(log);
        if (run == BackupFullLog) {
            FillLog(log);
        }
        seam->messages.clear();
        seconds[run] = Timed([&] { form.acBackExec->trigger(); }) / 1e9;
        if (!LastMessageIs("Процесс копирования завершен успешно.")) {
            return false;
        }
        if (run == BackupFullLog && LogLines(log) != FullLogLines) {
            return Fail(QString("backup.log holds %1 lines").arg(LogLines(log)));
        }
    }
    size.backupBytes = QFileInfo(backup).size();

    QFile::remove(gbakRestored);
    if (!RunGbak({"-c", "-p", "4096", "-bu", "3000", "-use_all_space", "-user", "SYSDBA", backup,
                  gbakRestored},
                 seconds[GbakRestore])) {
        return false;
    }
    QFile::remove(gbakRestored);
    QFile::remove(gbakBackup);
    form.ShowBackupList();
    const QList<QTableWidgetItem*> items =
        form.StringGrid1->findItems(QFileInfo(backup).fileName(), Qt::MatchExactly);
    if (items.isEmpty()) {
        return Fail("the backup is not listed");
    }
    form.StringGrid1->setCurrentItem(items.first());
    for (const Run run : {RestoreEmptyLog, RestoreFullLog}) {
        const QString log = QDir(archive).filePath("restore.log");
        QFile::remove(log);
        if (run == RestoreFullLog) {
            FillLog(log);
        }
        seam->messages.clear();
        seconds[run] = Timed([&] { form.acRestExec->trigger(); }) / 1e9;
        // the question first, then the outcome
        if (seam->messages.size() == 2 && seam->messages.first().startsWith("Подтверждение")) {
            seam->messages.removeFirst();
        }
        if (!LastMessageIs("Процесс восстановления завершен успешно.")) {
            return false;
        }
        if (run == RestoreFullLog && LogLines(log) != FullLogLines) {
            return Fail(QString("restore.log holds %1 lines").arg(LogLines(log)));
        }
        for (const QString& copy : SafetyCopies(database)) {
            QFile::remove(copy);
        }
    }
    if (timed) {
        for (int run = 0; run < RunCount; ++run) {
            size.times[run].push_back(seconds[run]);
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const int rounds = argc > 1 ? qMax(1, atoi(argv[1])) : 7;
    const int largeRows = argc > 2 ? qMax(1, atoi(argv[2])) : 400000;
    const bool onDisk = argc > 3 && QByteArray(argv[3]) == "disk";
    BenchProgram program("backup_bench");
    seam = &program.interaction;
    if (!program.start()) {
        return 1;
    }
    QTemporaryDir diskFolder(QDir::tempPath() + "/backup_bench-XXXXXX");
    const QString place = onDisk ? diskFolder.path() : program.path();
    const QString archive = QDir(place).filePath("archive");
    QDir().mkpath(archive);
    TSettings settings = TSettings::Read();
    settings.setText(SettingKey::ArchivingDirectory, archive);
    settings.write();

    Size sizes[] = {{"small", 0}, {"tens of MB", largeRows}};
    for (Size& size : sizes) {
        if (!MakeDatabase(place, qobject_cast<TStatusBar*>(program.window.centralWidget()), size)) {
            return 1;
        }
        TformBackupRestore form(&program.window);
        form.show();
        QApplication::processEvents();
        for (int round = 0; round <= rounds; ++round) {
            // the first round runs untimed: the files and the engine's caches settle
            if (!Round(form, archive, size, round > 0)) {
                return 1;
            }
        }
        form.hide();
    }

    int result = 0;
    std::printf("databases and backups in %s\n", qPrintable(place));
    std::printf("%-32s", qPrintable(QString("median of %1 rounds, s:").arg(rounds)));
    for (const Size& size : sizes) {
        std::printf("%14s", size.name);
    }
    std::printf("\n%-32s", "database / backup, MB");
    for (const Size& size : sizes) {
        std::printf("  %5.1f / %5.2f", size.databaseBytes / 1048576.0,
                    size.backupBytes / 1048576.0);
    }
    std::printf("\n");
    for (int run = 0; run < RunCount; ++run) {
        std::printf("%-32s", RunNames[run]);
        for (const Size& size : sizes) {
            std::printf("%14.3f", size.median(run));
        }
        std::printf("\n");
    }
    std::printf("ratio window / gbak (target at most %.1f):\n", Target);
    for (int run = 0; run < RunCount; ++run) {
        if (run == GbakBackup || run == GbakRestore) {
            continue;
        }
        const int reference = run < GbakRestore ? GbakBackup : GbakRestore;
        std::printf("%-32s", RunNames[run]);
        bool over = false;
        for (const Size& size : sizes) {
            const double ratio = size.median(run) / size.median(reference);
            over = over || ratio > Target;
            std::printf("%14.2f", ratio);
        }
        std::printf("  %s\n", over ? "OVER the target" : "ok");
        if (over) {
            result = 2;
        }
    }
    std::printf("verdict: %s\n", result == 0 ? "target met" : "target NOT met");
    return result;
}
