// N desks on one database of the local server, the database file on disk: each desk is a
// program of its own (this one, started again with --desk) with its entry window, forming
// (F2), typing and saving (F4) the form of its own insurance company, again and again, for
// the same time. Every value a desk types carries its number, so that a value of another
// desk shown in its grid is seen. Prints the saves per second, the median, 95th percentile
// and maximum time of F2 and F4 over all desks, the errors and whether a desk saw another's
// values; the target: F4's 95th percentile under 150 ms and its maximum under 2 s, with no
// error and no mixing. Also what the server's process did meanwhile (the cores it kept busy and
// its busiest thread, from /proc), which tells what bounds the saves per second. Exits 2 when
// the target is not met, 1 when the bench could not run. The database lies in the temporary
// folder (TMPDIR=/dev/shm puts it where no commit waits for a disk).
//
//     desks_bench [desks (8)] [seconds (60)]   (QT_QPA_PLATFORM=offscreen without a display)
//
// The server and its user TABELIX_TEST are those scripts/test-server.sh sets up.

#include "BenchProgram.h"
#include "FbClient.h"
#include "IBFunctions_unit.h"
#include "Interaction.h"
#include "ModalForm.h"
#include "ProgramFolder.h"
#include "SampleTemplates.h"
#include "Schema_unit.h"
#include "StatusBar.h"
#include "StatusBarWindow.h"
#include "dm_unit.h"
#include "form_EnterRazdel1.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QMainWindow>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unistd.h>
#include <vector>

namespace {

const char* const Saved = "Данные сохранены. Нажмите любую клавишу...";
const char* const User = "TABELIX_TEST";
const char* const Password = "tabelix-test";
const char* const Month = "Январь";
const char* const Year = "2013";
constexpr int FirstSmoId = 100;
constexpr int DeskFactor = 100000; // a desk's values are its number times this, and more

QString DeskCompany(int desk) {
    return QString("Компания стола %1").arg(desk);
}

// The values a desk types in a cycle, by line 01 to 09: they keep both rules (line 02 = 03
// + 04, line 07 <= 06) and each is the desk's number times DeskFactor and something less.
QList<qint64> CycleValues(int desk, int cycle) {
    const qint64 code = qint64(desk) * DeskFactor + cycle % 90000;
    return {code, code + 7, code, 7, code, code + 1, code, code, code};
}

// --- One desk -------------------------------------------------------------------------------

struct DeskRun {
    int saves = 0;
    int errors = 0;
    bool mixed = false;
    std::vector<double> f2, f4; // ms
    QStringList firstErrors;
    void error(const QString& text) {
        ++errors;
        if (firstErrors.size() < 5) {
            firstErrors << text;
        }
    }
};

// What the grid shows after forming, against what this desk saved last.
void CheckShown(TformEnterRazdel1* form, int desk, int cycle, DeskRun& run) {
    for (int line = 1; line <= 9; ++line) {
        const QString shown = form->DataSource4->text(line + 1, 2);
        if (shown.isEmpty() && cycle == 0) {
            continue;
        }
        bool number = false;
        const qint64 value = shown.toLongLong(&number);
        if (number && value / DeskFactor != desk && value >= DeskFactor) {
            run.mixed = true;
            run.error(QString("line %1 shows %2, a value of desk %3")
                          .arg(line)
                          .arg(shown)
                          .arg(value / DeskFactor));
            return;
        }
        if (cycle > 0 && (!number || value != CycleValues(desk, cycle - 1)[line - 1])) {
            run.error(
                QString("line %1 shows \"%2\", not what this desk saved").arg(line).arg(shown));
            return;
        }
    }
}

void DriveDesk(TformEnterRazdel1* form, int desk, qint64 until, BenchInteraction& seam,
               DeskRun& run) {
    form->ComboBox1->setCurrentIndex(form->ComboBox1->findText(Month));
    const int yearIndex = form->ComboBox2->findText(Year);
    if (yearIndex >= 0) {
        form->ComboBox2->setCurrentIndex(yearIndex);
    } else {
        form->ComboBox2->setEditText(Year);
    }
    form->RxDBComboBox1->setCurrentIndex(form->RxDBComboBox1->findText(DeskCompany(desk)));
    for (int cycle = 0; QDateTime::currentMSecsSinceEpoch() < until; ++cycle) {
        seam.messages.clear();
        run.f2.push_back(Timed([&] { form->acCreateRazdel1Execute(); }) / 1e6);
        if (!seam.messages.isEmpty() || form->CurrentGuid.isEmpty() || form->RowCount != 11) {
            run.error("F2: " + seam.messages.join(" | "));
            return;
        }
        CheckShown(form, desk, cycle, run);
        const QList<qint64> values = CycleValues(desk, cycle);
        for (int line = 1; line <= 9; ++line) {
            if (!form->DataSource4->setData(form->DataSource4->index(line + 1, 2),
                                            QString::number(values[line - 1]))) {
                run.error(
                    QString("line %1 not taken: %2").arg(line).arg(seam.messages.join(" | ")));
                return;
            }
        }
        run.f4.push_back(Timed([&] { form->acSaveRazdel1Execute(); }) / 1e6);
        if (seam.messages != QStringList{Saved}) {
            run.error("F4: " + seam.messages.join(" | "));
            return;
        }
        ++run.saves;
    }
}

QString Joined(const std::vector<double>& times) {
    QStringList texts;
    for (double t : times) {
        texts << QString::number(t, 'f', 3);
    }
    return texts.join(',');
}

int RunDesk(int desk, const QString& connection, const QString& folder, qint64 startAt,
            int seconds) {
    BenchInteraction seam;
    SetProgramFolder(folder);
    SetUserInteraction(&seam);
    dm = new Tdm;
    QMainWindow window;
    DeskRun run;
    if (!ConnectDatabase(connection, dm->IBDB, User, Password)) {
        run.error("no connection: " + seam.messages.join(" | "));
    } else {
        window.show();
        SetMainWindowWidget(&window);
        while (QDateTime::currentMSecsSinceEpoch() < startAt) {
            QThread::msleep(5);
        }
        const qint64 until = startAt + qint64(seconds) * 1000;
        seam.driver = [&](QDialog* dialog) {
            if (auto* form = qobject_cast<TformEnterRazdel1*>(dialog)) {
                DriveDesk(form, desk, until, seam, run);
            } else {
                run.error("the entry window did not open");
            }
        };
        TformEnterRazdel1* entry = nullptr;
        ShowModalForm(entry, &window);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        seam.driver = nullptr;
    }
    std::printf("desk %d saves %d errors %d mixed %d\nf2 %s\nf4 %s\n", desk, run.saves, run.errors,
                run.mixed ? 1 : 0, qPrintable(Joined(run.f2)), qPrintable(Joined(run.f4)));
    for (const QString& text : run.firstErrors) {
        std::fprintf(stderr, "desk %d: %s\n", desk, qPrintable(text));
    }
    std::fflush(stdout);
    SetMainWindowWidget(nullptr);
    delete dm;
    dm = nullptr;
    SetUserInteraction(nullptr);
    return 0;
}

// --- The bench ------------------------------------------------------------------------------

// The database with the sample templates, the own organisation and one company per desk, made
// as the program's start-up makes it.
bool PrepareDatabase(const QString& connection, const QString& folder, int desks) {
    BenchInteraction seam;
    SetProgramFolder(folder);
    SetUserInteraction(&seam);
    bool ok = false;
    try {
        IbDatabase::createDatabase(connection, User, Password, 4096, "WIN1251");
        dm = new Tdm;
        if (ConnectDatabase(connection, dm->IBDB, User, Password)) {
            QDir(folder).mkpath("arh/in");
            WriteSampleTemplates(folder);
            QMainWindow window;
            auto* bar = new TStatusBar(&window);
            bar->addPanel(50);
            bar->addPanel(50);
            window.setCentralWidget(bar);
            StartupMaintenance(
                dm->IBDB, StatusBarWindow(bar, &window, StatusBarWindow::Bar::ShownWhileLoading));
            ok = seam.messages.isEmpty() || Fail("start-up showed: " + seam.messages.join(" | "));
            ok = ok && ExecuteSql(dm->IBDB,
                                  "insert into lpuinfo (tiporg, org_id, name) values (1, 501, "
                                  "'Больница')",
                                  true);
            for (int desk = 1; ok && desk <= desks; ++desk) {
                ok = ExecuteSql(dm->IBDB,
                                "insert into smo (smo_id, name, prizn_old) values (:ID, :NAME, "
                                "'Fa')",
                                true, {FirstSmoId + desk, DeskCompany(desk)});
            }
        } else {
            Fail("no connection: " + seam.messages.join(" | "));
        }
    } catch (const IbError& e) {
        Fail("the database was not made: " + e.text());
    }
    delete dm;
    dm = nullptr;
    SetUserInteraction(nullptr);
    return ok;
}

// The number the engine gives the next transaction: the difference over the run is the
// number of transactions the desks started.
qint64 NextTransaction(const QString& connection) {
    IbDatabase database;
    IbTransaction transaction(&database);
    database.setDefaultTransaction(&transaction);
    database.params << QString("user_name=") + User << QString("password=") + Password;
    database.databaseName = connection;
    qint64 next = -1;
    try {
        database.open();
        const QStringList values = [&] {
            IbQuery query;
            QStringList texts;
            if (OpenQuery(database, query, "select mon$next_transaction from mon$database")) {
                texts << query.field(0).asString();
            }
            return texts;
        }();
        next = values.value(0, "-1").toLongLong();
        transaction.rollback();
    } catch (const IbError&) {
    }
    database.closeQuietly();
    return next;
}

// The CPU time (clock ticks) of the local server's process "firebird" and of each of its
// threads, as /proc shows them; empty when there is no such process.
struct ServerTimes {
    qint64 process = 0;
    QMap<QString, qint64> threads;
    bool found = false;
};

qint64 TicksOf(const QString& statPath) {
    QFile file(statPath);
    if (!file.open(QIODevice::ReadOnly)) {
        return 0;
    }
    // the fields after the name, which ends in the last ")": utime and stime are 14 and 15
    const QByteArray stat = file.readAll();
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 12 ? fields[11].toLongLong() + fields[12].toLongLong() : 0;
}

ServerTimes ServerCpu() {
    ServerTimes times;
    for (const QString& pid : QDir("/proc").entryList(QDir::Dirs)) {
        QFile comm("/proc/" + pid + "/comm");
        if (!comm.open(QIODevice::ReadOnly) || comm.readAll().trimmed() != "firebird") {
            continue;
        }
        times.found = true;
        times.process += TicksOf("/proc/" + pid + "/stat");
        for (const QString& tid : QDir("/proc/" + pid + "/task").entryList(QDir::Dirs)) {
            if (!tid.startsWith('.')) {
                times.threads[tid] = TicksOf("/proc/" + pid + "/task/" + tid + "/stat");
            }
        }
    }
    return times;
}

// What the server's CPU did between two readings `seconds` apart: the cores it kept busy on
// average and the share of one core its busiest thread took.
QString ServerCpuSummary(const ServerTimes& before, const ServerTimes& after, double seconds) {
    if (!before.found || !after.found || seconds <= 0) {
        return "not seen (no process \"firebird\" on this machine)";
    }
    const double tick = double(sysconf(_SC_CLK_TCK));
    qint64 busiest = 0;
    for (auto it = after.threads.begin(); it != after.threads.end(); ++it) {
        busiest = std::max(busiest, it.value() - before.threads.value(it.key(), 0));
    }
    return QString("%1 cores busy on average, its busiest thread %2% of one core")
        .arg((after.process - before.process) / tick / seconds, 0, 'f', 2)
        .arg(100.0 * busiest / tick / seconds, 0, 'f', 0);
}

double Percentile(std::vector<double> times, double share) {
    if (times.empty()) {
        return 0;
    }
    std::sort(times.begin(), times.end());
    const size_t rank = size_t(std::ceil(share * double(times.size())));
    return times[std::min(times.size(), std::max<size_t>(rank, 1)) - 1];
}

std::vector<double> Times(const QString& line) {
    std::vector<double> times;
    for (const QString& text : line.section(' ', 1).split(',', Qt::SkipEmptyParts)) {
        times.push_back(text.toDouble());
    }
    return times;
}

int RunBench(const QString& self, int desks, int seconds) {
    // On disk, as a desk's database is: the commits wait for the disk.
    QTemporaryDir folder(QDir::tempPath() + "/desks_bench-XXXXXX");
    QFile::setPermissions(folder.path(), QFileDevice::Permissions(0x7777));
    const QString path = folder.filePath("desks.gdb");
    const QString connection = "localhost:" + path;
    if (!PrepareDatabase(connection, folder.filePath("main"), desks)) {
        return 1;
    }
    const qint64 firstTransaction = NextTransaction(connection);
    const qint64 startAt = QDateTime::currentMSecsSinceEpoch() + 3000 + 300 * desks;
    std::vector<std::unique_ptr<QProcess>> processes;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    for (int desk = 1; desk <= desks; ++desk) {
        const QString deskFolder = folder.filePath(QString("desk%1").arg(desk));
        QDir().mkpath(deskFolder);
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(environment);
        process->start(self, {"--desk", QString::number(desk), connection, deskFolder,
                              QString::number(startAt), QString::number(seconds)});
        processes.push_back(std::move(process));
    }
    // the server's CPU over the middle of the run, where every desk works
    const auto sleepUntil = [](qint64 at) {
        while (QDateTime::currentMSecsSinceEpoch() < at) {
            QThread::msleep(50);
        }
    };
    const qint64 margin = std::min<qint64>(2000, seconds * 250);
    sleepUntil(startAt + margin);
    const ServerTimes cpuBefore = ServerCpu();
    const qint64 cpuFrom = QDateTime::currentMSecsSinceEpoch();
    sleepUntil(startAt + qint64(seconds) * 1000 - margin);
    const ServerTimes cpuAfter = ServerCpu();
    const double cpuSeconds = (QDateTime::currentMSecsSinceEpoch() - cpuFrom) / 1000.0;
    int saves = 0, errors = 0;
    bool mixed = false;
    std::vector<double> f2, f4;
    for (auto& process : processes) {
        if (!process->waitForFinished((seconds + 120) * 1000)) {
            process->kill();
            process->waitForFinished();
            ++errors;
            continue;
        }
        // what a desk says of its errors; the window system's notices are left out
        for (const QString& said : QString::fromUtf8(process->readAllStandardError()).split('\n')) {
            if (said.startsWith("desk ")) {
                std::fprintf(stderr, "%s\n", qPrintable(said));
            }
        }
        const QStringList lines = QString::fromUtf8(process->readAllStandardOutput()).split('\n');
        const QString head = lines.value(0);
        if (!head.startsWith("desk ")) {
            ++errors;
            continue;
        }
        saves += head.section(' ', 3, 3).toInt();
        errors += head.section(' ', 5, 5).toInt();
        mixed = mixed || head.section(' ', 7, 7) == "1";
        const std::vector<double> d2 = Times(lines.value(1)), d4 = Times(lines.value(2));
        f2.insert(f2.end(), d2.begin(), d2.end());
        f4.insert(f4.end(), d4.begin(), d4.end());
    }
    const qint64 transactions = NextTransaction(connection) - firstTransaction;
    const double f4p95 = Percentile(f4, 0.95), f4max = Percentile(f4, 1.0);
    std::printf("%d desks, %d s, the local server, the database in %s\n", desks, seconds,
                qPrintable(folder.path()));
    std::printf("saves: %d, %.1f per second\n", saves, saves / double(seconds));
    std::printf("transactions: %lld, %.2f per save (forming a stored form and saving it)\n",
                transactions, saves > 0 ? double(transactions) / saves : 0.0);
    std::printf("F2 ms: p50 %.1f  p95 %.1f  max %.1f\n", Percentile(f2, 0.5), Percentile(f2, 0.95),
                Percentile(f2, 1.0));
    std::printf("F4 ms: p50 %.1f  p95 %.1f  max %.1f\n", Percentile(f4, 0.5), f4p95, f4max);
    std::printf("the server: %s\n", qPrintable(ServerCpuSummary(cpuBefore, cpuAfter, cpuSeconds)));
    std::printf("errors: %d; a desk saw another's values: %s\n", errors, mixed ? "yes" : "no");
    const bool met = saves > 0 && f4p95 < 150 && f4max < 2000 && errors == 0 && !mixed;
    std::printf("%s: F4 p95 under 150 ms and max under 2000 ms, no error, no mixing\n",
                met ? "ok, target met" : "OVER the target");
    return met ? 0 : 2;
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const QStringList args = application.arguments();
    if (args.value(1) == "--desk") {
        return RunDesk(args.value(2).toInt(), args.value(3), args.value(4),
                       args.value(5).toLongLong(), args.value(6).toInt());
    }
    const int desks = args.size() > 1 ? args[1].toInt() : 8;
    const int seconds = args.size() > 2 ? args[2].toInt() : 60;
    if (desks < 1 || seconds < 1) {
        return Fail("desks_bench [desks] [seconds]") ? 0 : 1;
    }
    return RunBench(QCoreApplication::applicationFilePath(), desks, seconds);
}
