// Copies a received cells template file (rp_tcell.dbf, 50,000 records by default) over the
// templates in force, into the table of the real schema, in two ways, round after round:
// - the start-up's way: "delete from rp_tcell" left pending, then CopyDataSetToTable with its
//   progress display and window events, committing once at the end;
// - the reference, a plain C loop on fbclient: the DBF file mapped, its header read by hand,
//   866 to 1251 through a table of 256 bytes, "delete from rp_tcell" and one prepared insert
//   with one XSQLDA in one transaction, every value bound as the text the copy sends (an empty
//   number "0", a logical "0" or "-1", a date dd.MM.yyyy, the empty text of a character field
//   as the empty text).
// Three places, each in a process of its own: the embedded database in /dev/shm, on disk, and
// the local server over TCP. Prints the median rate of each way over the rounds and the ratio
// copy / loop: at least 0.8 in every place, and over TCP, where the copy sends several records
// to a round trip, at least 2; the rows both ways store must be the same. Exits non-zero when
// a target is not met.
//
//     copy_bench [records]                   (QT_QPA_PLATFORM=offscreen without a display)
//     copy_bench records shm|disk|tcp        one place
//
// Over TCP it connects as the tests' user of the local server (scripts/test-server.sh).

#include "DbfTable.h"
#include "DesktopInteraction.h"
#include "DirectInsert.h"
#include "FbClient.h"
#include "IBFunctions_unit.h"
#include "Interaction.h"
#include "LoadBench.h"
#include "ProgramFolder.h"
#include "SampleTemplates.h"
#include "Schema_unit.h"
#include "StatusBar.h"
#include "StatusBarWindow.h"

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
#include <vector>

namespace {

constexpr int Rounds = 5;
constexpr double LeastRatio = 0.8;
constexpr double LeastTcpRatio = 2.0;

const char* const TcpUser = "TABELIX_TEST";
const char* const TcpPassword = "tabelix-test";

const char* const Insert = "insert into rp_tcell (TREP_ID,R,C,T,D,SEND,DESCR)values "
                           "(:TREP_ID,:R,:C,:T,:D,:SEND,:DESCR)";
const char* const Columns[] = {"TREP_ID", "R", "C", "T", "D", "SEND", "DESCR"};
constexpr int ColumnCount = 7;

// A box of the copy is a record it failed: nobody sits at the benchmark to read it.
class SilentInteraction : public DesktopInteraction {
public:
    bool failed = false;
    void showMessage(QWidget*, const QString&, const QString& text, Icon) override {
        failed = true;
        std::fprintf(stderr, "box: %s\n", qPrintable(text));
    }
};

void WriteFile(const QString& path, int records) {
    DbfTable table;
    table.setOemTranslate(true);
    table.create(path, TemplateCellFields());
    for (int i = 0; i < records; ++i) {
        table.append();
        table.setFieldValue("TREP_ID", QString::number(1 + i / 5000));
        table.setFieldValue("R", QString::number(i % 100));
        table.setFieldValue("C", QString::number(i % 50));
        table.setFieldValue("T", i % 4 ? "N" : "");
        table.setFieldValue("D", QString("Численность застрахованных лиц, строка %1").arg(i));
        table.setFieldValue("SEND", i % 3 == 0 ? "1" : "");
        table.setFieldValue("DESCR", i % 2 ? "Пояснение к ячейке" : "");
        table.post();
    }
    table.close();
}

// One value of a record as the copy sends it, written to `out`; gives its length and sets
// `isNull` (a date that is not one of the calendar's is null).
int MappedValue(const MappedField& f, const char* p, char* out, short& isNull,
                const std::array<char, 256>& toAnsi) {
    int begin = 0;
    int end = f.width;
    while (end > 0 && (p[end - 1] == ' ' || p[end - 1] == '\0')) {
        --end;
    }
    isNull = 0;
    if (f.type == 'C') {
        for (int k = 0; k < end; ++k) {
            out[k] = toAnsi[uchar(p[k])];
        }
        return end;
    }
    while (begin < end && (p[begin] == ' ' || p[begin] == '\0')) {
        ++begin;
    }
    if (f.type == 'L') {
        const bool no = begin < end && std::strchr("FfNn", p[begin]) != nullptr;
        std::memcpy(out, no ? "0" : "-1", no ? 1 : 2);
        return no ? 1 : 2;
    }
    if (f.type == 'D') {
        if (end - begin != 8) {
            isNull = -1;
            return 0;
        }
        const char* y = p + begin;
        const char date[10] = {y[6], y[7], '.', y[4], y[5], '.', y[0], y[1], y[2], y[3]};
        std::memcpy(out, date, 10);
        return 10;
    }
    if (begin == end || p[begin] == '*') {
        if (f.type == 'N') {
            out[0] = '0';
            return 1;
        }
        isNull = -1;
        return 0;
    }
    std::memcpy(out, p + begin, size_t(end - begin));
    return end - begin;
}

// The plain C loop, every value bound as the text the copy sends. Gives records a second, 0
// when it failed.
double PlainLoop(IbDatabase& database, const QString& path) {
    static const std::array<char, 256> toAnsi = OemToAnsi();
    return PlainLoop(database, path, QList<const char*>(std::begin(Columns), std::end(Columns)),
                     "insert into rp_tcell (TREP_ID,R,C,T,D,SEND,DESCR)values (?,?,?,?,?,?,?)",
                     "delete from rp_tcell",
                     [](DirectInsert& insert, int i, const MappedField& f, const char* p, char* out,
                        short& isNull) {
                         insert.setText(i, out, MappedValue(f, p, out, isNull, toAnsi), isNull);
                     });
}

// The rows of rp_tcell, counted and digested over the columns of the copy.
QString CellRows(IbDatabase& database) {
    QStringList columns;
    for (const char* column : Columns) {
        columns << column;
    }
    return RowsDigest(database, "rp_tcell", columns);
}

// A program folder with its database (embedded in `folder`, or made by the local server in a
// folder of its reach) with the table of the catalogue, and a main window with its status bar.
class Place {
public:
    Place(const QString& where, const QString& folder)
        : tcp_(where == "tcp"), program_(folder + "/copy_bench-XXXXXX"),
          server_(QDir::tempPath() + "/copy_bench-server-XXXXXX") {
        SetProgramFolder(program_.path());
        SetUserInteraction(&interaction);
        QFile::setPermissions(server_.path(), QFileDevice::Permissions(0x7777));
        const QString gdb =
            tcp_ ? "localhost:" + server_.path() + "/bench.gdb" : program_.path() + "/bench.gdb";
        database.setDefaultTransaction(&transaction_);
        try {
            IbDatabase::createDatabase(gdb, user(), password(), 4096, "WIN1251");
        } catch (const IbError& e) {
            std::fprintf(stderr, "%s\n", qPrintable(e.text()));
            return;
        }
        connected_ = ConnectDatabase(gdb, database, user(), password());
        connected_ = connected_ && CreateTableFromDescriptor(database, "rp_tcell",
                                                             CatalogueDescriptor("rp_tcell"));
        bar = ShowStatusWindow(window_);
    }
    ~Place() {
        SetMainWindowWidget(nullptr);
        database.closeQuietly();
        SetUserInteraction(nullptr);
    }
    Place(const Place&) = delete;
    Place& operator=(const Place&) = delete;

    bool ready() const { return connected_ && !interaction.failed; }
    QString file(const QString& name) const { return program_.filePath(name); }

    // The start-up's way: the table emptied in the copy's transaction, then the copy.
    double copy(const QString& path, int records) {
        QElapsedTimer timer;
        timer.start();
        if (!ExecuteSql(database, "delete from rp_tcell", false)) {
            std::fprintf(stderr, "the table could not be emptied\n");
            return 0;
        }
        IbQuery query;
        if (CopyDataSetToTable(database, query, path, Insert, StatusBarWindow(bar), 500000, "") !=
                0 ||
            interaction.failed) {
            std::fprintf(stderr, "the copy failed\n");
            return 0;
        }
        return records / (timer.nsecsElapsed() / 1e9);
    }

    SilentInteraction interaction;
    IbDatabase database;
    TStatusBar* bar = nullptr;

private:
    QString user() const { return tcp_ ? TcpUser : "SYSDBA"; }
    QString password() const { return tcp_ ? TcpPassword : ""; }

    bool tcp_;
    QTemporaryDir program_;
    QTemporaryDir server_;
    IbTransaction transaction_{&database};
    bool connected_ = false;
    QMainWindow window_;
};

// One place: the rounds of both ways, their medians and the verdict.
int RunPlace(const QString& where, int records) {
    Place place(where, FolderOf(where));
    if (!place.ready()) {
        std::fprintf(stderr, "%s: the database could not be made\n", qPrintable(where));
        return 1;
    }
    const QString dbf = place.file("rp_tcell.dbf");
    WriteFile(dbf, records);
    // the templates are there before the first round: every copy replaces them
    place.copy(dbf, records);
    WayRounds copies;
    WayRounds plain;
    AlternateRounds(
        Rounds,
        [&] {
            copies.rates.push_back(place.copy(dbf, records));
            copies.rows = CellRows(place.database);
        },
        [&] {
            plain.rates.push_back(PlainLoop(place.database, dbf));
            plain.rows = CellRows(place.database);
        });
    const bool met = ReportPlace(where, "copy", copies, plain,
                                 where == "tcp" ? LeastTcpRatio : LeastRatio, records);
    return met ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const int records = argc > 1 ? QString(argv[1]).toInt() : 50000;
    const QString only = argc > 2 ? QString(argv[2]) : QString();
    if (!only.isEmpty()) {
        return RunPlace(only, records);
    }
    std::printf("records: %d, the median of %d rounds in each place\n", records, Rounds);
    std::fflush(stdout);
    int failed = 0;
    for (const char* where : {"shm", "disk", "tcp"}) {
        failed += RunChild({QString::number(records), where}) != 0;
    }
    std::printf("verdict: %s\n", failed == 0 ? "every target met" : "a target is NOT MET");
    return failed == 0 ? 0 : 1;
}
