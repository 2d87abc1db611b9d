// Loads an LPU directory file (every one of its 84 fields filled) over an existing directory
// on the real schema (the catalogue of the start-up maintenance, both indices of lpu, forced
// writes on), in two ways, round after round:
// - the load of the medical institutions window ("Загрузка (F5)" without its file dialog);
// - the reference, a plain C loop on fbclient: the DBF file mapped, its header read by hand,
//   866 to 1251 through a table of 256 bytes, "delete from lpu" and one prepared insert with
//   one XSQLDA in one transaction, NPP bound as a whole number and every other value as text
//   (dates dd.MM.yyyy, logicals True/False, empty values null).
// Three places, each in a process of its own: the embedded database in /dev/shm, on disk, and
// the local server over TCP. Prints the median rate of each way over the rounds and the ratio
// window / loop: at least 0.8 in every place, and over TCP, where the window sends several
// records to a round trip, at least 2; over TCP also the rate at which the server stores the
// same rows by itself, the most any load can reach there. Then the peak memory of the window's load
// of 10,000 and of 100,000 records, each in a process of its own: the growth must stay within 50
// MB. Exits non-zero when a target is not met.
//
//     lpu_load_bench [records]                    (QT_QPA_PLATFORM=offscreen without a display)
//     lpu_load_bench records shm|disk|tcp         one place
//     lpu_load_bench records memory               the peak memory of one window's load
//     lpu_load_bench records calls                over TCP, the directory load with 8, 16,
//                                                 24, 32 and 64 records a call against the loop
//
// Over TCP it connects as the tests' user of the local server (scripts/test-server.sh).

#include "DesktopInteraction.h"
#include "DirectInsert.h"
#include "DirectoryLoad_unit.h"
#include "FbClient.h"
#include "IBFunctions_unit.h"
#include "Interaction.h"
#include "LoadBench.h"
#include "ProgramFolder.h"
#include "SampleDirectories.h"
#include "SampleTemplates.h"
#include "Schema_unit.h"
#include "StatusBar.h"
#include "StatusBarWindow.h"
#include "dm_unit.h"
#include "form_ViewLpu.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMainWindow>
#include <QTemporaryDir>
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <ibase.h>
#include <sys/resource.h>
#include <vector>

namespace {

constexpr int Rounds = 5;
constexpr double LeastRatio = 0.8;
constexpr double LeastTcpRatio = 2.0;
constexpr double MostGrowthMb = 50;

const char* const TcpUser = "TABELIX_TEST";
const char* const TcpPassword = "tabelix-test";

// The boxes of a load are answered at once: nobody sits at the benchmark.
class SilentInteraction : public DesktopInteraction {
public:
    bool failed = false;
    void showMessage(QWidget*, const QString&, const QString& text, Icon) override {
        if (!text.startsWith("Справочник ЛПУ загружен успешно")) {
            failed = true;
            std::fprintf(stderr, "box: %s\n", qPrintable(text));
        }
    }
};

void WriteFile(const QString& path, int records) {
    DbfTable table;
    table.setOemTranslate(true);
    table.create(path, LpuDirectoryFileFields());
    for (int i = 0; i < records; ++i) {
        // Codes of four digits, as NPP numeric(4,0) holds them; a hundred top-level entries.
        const int npp = 1000 + i % 9000;
        AppendLpuDirectoryRecord(table, npp, i < 100 ? 0 : 1000 + i % 100,
                                 QString("Учреждение здравоохранения № %1").arg(i));
    }
    table.close();
}

// One value of an LPU record as the loop binds it: NPP as a whole number, every other value as
// text (dates dd.MM.yyyy, logicals True/False, empty values null).
void BindLpuValue(DirectInsert& insert, int i, const MappedField& f, const char* p, char* out,
                  short& isNull) {
    static const std::array<char, 256> toAnsi = OemToAnsi();
    int begin = 0;
    int end = f.width;
    while (end > 0 && p[end - 1] == ' ') {
        --end;
    }
    if (f.type != 'C') {
        while (begin < end && p[begin] == ' ') {
            ++begin;
        }
    }
    isNull = begin == end ? -1 : 0;
    if (i == 0) {
        // the whole number lives in the buffer, which stays put until the execute
        ISC_INT64& npp = *reinterpret_cast<ISC_INT64*>(out);
        npp = 0;
        for (int k = begin; k < end; ++k) {
            npp = npp * 10 + (p[k] - '0');
        }
        insert.setInteger(0, npp, isNull);
        return;
    }
    int length = 0;
    if (f.type == 'C') {
        for (int k = 0; k < end; ++k) {
            out[length++] = toAnsi[uchar(p[k])];
        }
    } else if (f.type == 'D' && end - begin == 8) {
        const char date[10] = {p[6], p[7], '.', p[4], p[5], '.', p[0], p[1], p[2], p[3]};
        std::memcpy(out, date, 10);
        length = 10;
    } else if (f.type == 'L') {
        const bool yes = std::strchr("TtYy", p[0]) != nullptr;
        std::memcpy(out, yes ? "True" : "False", yes ? 4 : 5);
        length = yes ? 4 : 5;
        isNull = std::strchr("TtYyFfNn", p[0]) ? 0 : -1;
    } else {
        length = end - begin;
        std::memcpy(out, p + begin, size_t(length));
    }
    insert.setText(i, out, length, isNull);
}

// The plain C loop. Gives records a second, 0 when it failed.
double PlainLoop(IbDatabase& database, const QString& path) {
    QList<const char*> fields;
    QString columns;
    QString markers;
    for (const LpuTransferField& field : LpuTransferFields()) {
        columns += QString(fields.isEmpty() ? "" : ",") + field.column;
        markers += fields.isEmpty() ? "?" : ",?";
        fields << field.field;
    }
    return PlainLoop(database, path, fields,
                     ("insert into lpu (" + columns + ")values (" + markers + ")").toLatin1(),
                     "delete from lpu", BindLpuValue);
}

// The number a "select count(*)" gives, read through to its end and committed; -1 when it
// failed.
qint64 QueryColumnCount(IbDatabase& database, const QString& statement) {
    IbQuery query;
    if (!OpenQuery(database, query, statement)) {
        return -1;
    }
    const qint64 count = query.field(0).asString().toLongLong();
    query.close();
    database.defaultTransaction()->commit();
    return count;
}

// The rows of lpu, counted and digested over the columns the load sets.
QString LpuRows(IbDatabase& database) {
    QStringList columns;
    for (const LpuTransferField& field : LpuTransferFields()) {
        columns << field.column;
    }
    return RowsDigest(database, "lpu", columns);
}

// The rate at which the database stores the rows of lpu by itself, with no client in
// between: "insert into lpu ... select" from a copy inside the same database. Over TCP no
// load can be faster, however few round trips it makes. Each round fills a clean table: the
// rows of the round before are deleted, committed and read through once, which lets the
// engine take their old versions away, as it does some time after a load; only the insert
// and its commit are timed. The median of the rounds; 0 when it failed.
double OwnRate(IbDatabase& database, int records) {
    QStringList columns;
    for (const LpuTransferField& field : LpuTransferFields()) {
        columns << field.column;
    }
    const QString list = columns.join(",");
    const QString copy = "lpu_bench_rows";
    if (!TableExists(database, copy) &&
        !CreateTableFromDescriptor(database, copy, CatalogueDescriptor("lpu"))) {
        return 0;
    }
    if (!ExecuteSql(database, "delete from " + copy, true) ||
        !ExecuteSql(database,
                    "insert into " + copy + " (" + list + ") select " + list + " from lpu", true)) {
        return 0;
    }
    std::vector<double> rates;
    for (int round = 0; round < Rounds; ++round) {
        if (!ExecuteSql(database, "delete from lpu", true) ||
            QueryColumnCount(database, "select count(*) from lpu") != 0) {
            return 0;
        }
        QElapsedTimer timer;
        timer.start();
        if (!ExecuteSql(database, "insert into lpu (" + list + ") select " + list + " from " + copy,
                        true)) {
            return 0;
        }
        rates.push_back(records / (timer.nsecsElapsed() / 1e9));
    }
    return Median(rates);
}

long PeakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// A program folder with its database (embedded in `folder`, or made by the local server in a
// folder of its reach), the start-up maintenance done, and the window of the institutions.
class Place {
public:
    Place(const QString& where, const QString& folder)
        : tcp_(where == "tcp"), program_(folder + "/lpu_load_bench-XXXXXX"),
          server_(QDir::tempPath() + "/lpu_load_bench-server-XXXXXX") {
        SetProgramFolder(program_.path());
        SetUserInteraction(&interaction);
        QFile::setPermissions(server_.path(), QFileDevice::Permissions(0x7777));
        const QString gdb =
            tcp_ ? "localhost:" + server_.path() + "/bench.gdb" : program_.path() + "/bench.gdb";
        IbDatabase::createDatabase(gdb, user(), password(), 4096, "WIN1251");
        dm = new Tdm;
        connected_ = ConnectDatabase(gdb, dm->IBDB, user(), password());
        TStatusBar* bar = ShowStatusWindow(window_);
        QDir(program_.path()).mkpath("arh/in");
        WriteSampleTemplates(program_.path());
        if (connected_) {
            StartupMaintenance(
                dm->IBDB, StatusBarWindow(bar, &window_, StatusBarWindow::Bar::ShownWhileLoading));
        }
        form_ = new TformViewLpu(nullptr);
        form_->show();
        QCoreApplication::processEvents();
        dm->IBQuery1.close();
    }
    ~Place() {
        delete form_;
        SetMainWindowWidget(nullptr);
        delete dm;
        dm = nullptr;
        SetUserInteraction(nullptr);
    }
    Place(const Place&) = delete;
    Place& operator=(const Place&) = delete;

    bool ready() const { return connected_ && !interaction.failed; }
    QString file(const QString& name) const { return program_.filePath(name); }
    double windowLoad(const QString& path, int records) {
        QElapsedTimer timer;
        timer.start();
        if (!form_->LoadLpuFile(path) || interaction.failed) {
            std::fprintf(stderr, "the window's load failed\n");
            return 0;
        }
        return records / (timer.nsecsElapsed() / 1e9);
    }

    // The window's load of the file with `perCall` records to a call to the server.
    double loadWithCalls(const QString& path, int records, int perCall) {
        DirectoryLoadPlace place = DataModuleLoadPlace(form_, form_->StatusBar1);
        place.recordsPerServerCall = perCall;
        QElapsedTimer timer;
        timer.start();
        if (LoadDirectoryFile(path, LpuDirectoryLoad(), place).result !=
                DirectoryLoadResult::Loaded ||
            interaction.failed) {
            std::fprintf(stderr, "the load failed\n");
            return 0;
        }
        return records / (timer.nsecsElapsed() / 1e9);
    }

    SilentInteraction interaction;

private:
    QString user() const { return tcp_ ? TcpUser : "SYSDBA"; }
    QString password() const { return tcp_ ? TcpPassword : ""; }

    bool tcp_;
    QTemporaryDir program_;
    QTemporaryDir server_;
    bool connected_ = false;
    QMainWindow window_;
    TformViewLpu* form_ = nullptr;
};

// One place: the rounds of both ways, their medians and the verdict.
int RunPlace(const QString& where, int records) {
    Place place(where, FolderOf(where));
    if (!place.ready()) {
        std::fprintf(stderr, "%s: the database could not be made\n", qPrintable(where));
        return 1;
    }
    const QString dbf = place.file("lpu.dbf");
    WriteFile(dbf, records);
    // the directory is there before the first round: every load replaces one
    place.windowLoad(dbf, records);
    WayRounds window;
    WayRounds plain;
    AlternateRounds(
        Rounds,
        [&] {
            window.rates.push_back(place.windowLoad(dbf, records));
            window.rows = LpuRows(dm->IBDB);
        },
        [&] {
            plain.rates.push_back(PlainLoop(dm->IBDB, dbf));
            plain.rows = LpuRows(dm->IBDB);
        });
    const bool met = ReportPlace(where, "window", window, plain,
                                 where == "tcp" ? LeastTcpRatio : LeastRatio, records);
    if (where == "tcp") {
        const double own = OwnRate(dm->IBDB, records);
        const double c = Median(plain.rates);
        std::printf("tcp   the server by itself (insert ... select into a clean table, no round "
                    "trip) %7.0f "
                    "records/s, %.2f times the loop: the most any load over TCP can reach\n",
                    own, c > 0 ? own / c : 0);
    }
    return met ? 0 : 1;
}

// Over TCP, the load with each call size against the loop. A round loads once with every
// size and runs the loop once, each round in another order, so that a change of the machine's
// load over the run weighs on every size alike; each size's median is set against the loop's.
int RunCalls(int records) {
    Place place("tcp", FolderOf("tcp"));
    if (!place.ready()) {
        std::fprintf(stderr, "tcp: the database could not be made\n");
        return 1;
    }
    const QString dbf = place.file("lpu.dbf");
    WriteFile(dbf, records);
    place.windowLoad(dbf, records);
    const std::vector<int> sizes{8, 16, 24, 32, 64};
    std::vector<WayRounds> loads(sizes.size());
    WayRounds plain;
    const int ways = int(sizes.size()) + 1;
    for (int round = 0; round < Rounds; ++round) {
        for (int turn = 0; turn < ways; ++turn) {
            const int way = (round + turn) % ways;
            if (way == int(sizes.size())) {
                plain.rates.push_back(PlainLoop(dm->IBDB, dbf));
                plain.rows = LpuRows(dm->IBDB);
            } else {
                loads[size_t(way)].rates.push_back(
                    place.loadWithCalls(dbf, records, sizes[size_t(way)]));
                loads[size_t(way)].rows = LpuRows(dm->IBDB);
            }
        }
    }
    std::printf("records: %d over TCP, the median of %d rounds, the window's load now %d records "
                "a call\n",
                records, Rounds, DirectoryRecordsPerServerCall);
    for (size_t i = 0; i < sizes.size(); ++i) {
        ReportPlace(QString("tcp %1").arg(sizes[i]), "load", loads[i], plain, LeastTcpRatio,
                    records);
    }
    return 0;
}

long PeakOfOneLoad(int records) {
    QByteArray output;
    if (RunChild({QString::number(records), "memory"}, &output) != 0) {
        return -1;
    }
    for (const QByteArray& line : output.split('\n')) {
        if (line.startsWith("peak kB: ")) {
            return line.mid(9).toLong();
        }
    }
    return -1;
}

int RunMemory(int records) {
    Place place("shm", FolderOf("shm"));
    const QString dbf = place.file("lpu.dbf");
    WriteFile(dbf, records);
    const long before = PeakKilobytes();
    const double rate = place.windowLoad(dbf, records);
    std::printf("rate: %.0f\npeak kB: %ld\nbefore kB: %ld\n", rate, PeakKilobytes(), before);
    return rate > 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const int records = argc > 1 ? QString(argv[1]).toInt() : 30000;
    const QString only = argc > 2 ? QString(argv[2]) : QString();
    if (only == "memory") {
        return RunMemory(records);
    }
    if (only == "calls") {
        return RunCalls(records);
    }
    if (!only.isEmpty()) {
        return RunPlace(only, records);
    }
    std::printf("records: %d, the median of %d rounds in each place\n", records, Rounds);
    std::fflush(stdout);
    int failed = 0;
    for (const char* where : {"shm", "disk", "tcp"}) {
        failed += RunChild({QString::number(records), where}) != 0;
    }
    const long small = PeakOfOneLoad(10000);
    const long large = PeakOfOneLoad(100000);
    const double growth = (large - small) / 1024.0;
    const bool flat = small > 0 && large > 0 && growth <= MostGrowthMb;
    std::printf("peak memory of the window's load: 10,000 records %.1f MB, 100,000 records %.1f "
                "MB, growth %.1f MB (target %.0f or less): %s\n",
                small / 1024.0, large / 1024.0, growth, MostGrowthMb, flat ? "met" : "NOT MET");
    failed += !flat;
    std::printf("verdict: %s\n", failed == 0 ? "every target met" : "a target is NOT MET");
    return failed == 0 ? 0 : 1;
}
