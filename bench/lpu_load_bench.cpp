// Loads one LPU directory file (every one of its 84 fields filled) into `lpu` in two ways:
// - the load of the medical institutions window ("Загрузка (F5)" without its file dialog):
//   the table data set, window events after every record, the progress text and the gauge
//   painted about ten times a second, one transaction committed at the end;
// - a direct loop written on the client libraries themselves: shapelib reads the fields by
//   index, fbclient inserts through one prepared statement with text parameters in one
//   transaction, with the same code-page conversion (866 to Unicode to 1251) and the same
//   value forms (dates dd.MM.yyyy, logicals True/False, empty values null).
// Prints both rates for a file of 50,000 records and the ratio window / direct (target 0.8 or
// above), then the peak memory of each way for 10,000 and 100,000 records, each measured in a
// process of its own, and the window's growth between the two (target: within 50 MB).
//
//     lpu_load_bench [records [window|direct [once]]]     (run with QT_QPA_PLATFORM=offscreen
//     where there is no display; "once" loads one time and prints the peak memory)

#include "DirectInsert.h"
#include "FbClient.h"
#include "IBFunctions_unit.h"
#include "Interaction.h"
#include "ProgramFolder.h"
#include "SampleDirectories.h"
#include "Schema_unit.h"
#include "dm_unit.h"
#include "form_ViewLpu.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <cstdio>
#include <ibase.h>
#include <shapefil.h>
#include <sys/resource.h>
#include <vector>

namespace {

// The boxes of a load are answered at once: nobody sits at the benchmark.
class SilentInteraction : public DesktopInteraction {
public:
    void showMessage(QWidget*, const QString&, const QString& text, Icon) override {
        if (!text.startsWith("Справочник ЛПУ загружен успешно")) {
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

// A new, empty table for every run: rows deleted by one run would otherwise be swept up by
// the engine's garbage collection during the next one and charged to it.
void Empty(IbDatabase& database) {
    if (!ExecuteSql(database, "drop table lpu", true) ||
        !CreateTableFromDescriptor(database, "lpu", CatalogueDescriptors()[0])) {
        std::fprintf(stderr, "the table could not be made anew\n");
    }
}

// A digest of the rows in `lpu`, so that both ways are seen to store the same rows.
QString RowsDigest(IbDatabase& database) {
    QStringList parts;
    for (const LpuTransferField& field : LpuTransferFields()) {
        parts << QString("coalesce(cast(%1 as varchar(300)), '~')").arg(field.column);
    }
    IbQuery query;
    if (!OpenQuery(database, query,
                   "select count(*), sum(mod(hash(" + parts.join(" || '|' || ") +
                       "), 1000000007)) from lpu")) {
        return "?";
    }
    const QString digest = query.field(0).asString() + "/" + query.field(1).asString();
    query.close();
    database.defaultTransaction()->commit(); // the next run drops the table
    return digest;
}

double WindowLoad(TformViewLpu& form, const QString& path, int records) {
    QElapsedTimer timer;
    timer.start();
    if (!form.LoadLpuFile(path)) {
        std::fprintf(stderr, "the window's load failed\n");
        return 0;
    }
    return records / (timer.nsecsElapsed() / 1e9);
}

// The same load written on the client library alone: NPP bound as an integer, every other
// parameter as Windows-1251 text or null.
double DirectLoop(IbDatabase& database, const QString& path) {
    const QList<LpuTransferField>& transfer = LpuTransferFields();
    const int count = int(transfer.size());
    QElapsedTimer timer;
    timer.start();
    DBFHandle dbf = DBFOpen(QFile::encodeName(path).constData(), "rb");
    if (!dbf) {
        return 0;
    }
    std::vector<int> index(static_cast<size_t>(count));
    std::vector<char> types(static_cast<size_t>(count));
    QString columns;
    QString markers;
    for (int i = 0; i < count; ++i) {
        index[size_t(i)] = DBFGetFieldIndex(dbf, transfer[i].field);
        types[size_t(i)] = DBFGetNativeFieldType(dbf, index[size_t(i)]);
        columns += QString(i ? "," : "") + transfer[i].column;
        markers += i ? ",?" : "?";
    }
    QStringDecoder fromOem("IBM866");
    QStringEncoder toWindows("windows-1251");

    int records = 0;
    {
        DirectInsert insert(
            database, ("insert into lpu (" + columns + ")values (" + markers + ")").toLatin1(),
            count);
        if (!insert.prepared()) {
            DBFClose(dbf);
            return 0;
        }
        std::vector<QByteArray> values(static_cast<size_t>(count));
        std::vector<short> nulls(static_cast<size_t>(count), 0);
        ISC_INT64 npp = 0;
        const int total = DBFGetRecordCount(dbf);
        for (int record = 0; record < total; ++record) {
            for (int i = 0; i < count; ++i) {
                if (i == 0) {
                    npp = DBFReadIntegerAttribute(dbf, record, index[0]);
                    XSQLVAR& var = insert.parameter(0);
                    var.sqltype = SQL_INT64 | 1;
                    var.sqlscale = 0;
                    var.sqllen = sizeof(npp);
                    var.sqldata = reinterpret_cast<char*>(&npp);
                    var.sqlind = &nulls[0];
                    continue;
                }
                const char* raw = DBFReadStringAttribute(dbf, record, index[size_t(i)]);
                QString value = fromOem(QByteArray(raw));
                if (types[size_t(i)] == 'D' && value.size() == 8) {
                    value = value.mid(6, 2) + "." + value.mid(4, 2) + "." + value.left(4);
                } else if (types[size_t(i)] == 'L' && !value.isEmpty()) {
                    value = QString("TtYy").contains(value[0]) ? "True" : "False";
                }
                values[size_t(i)] = toWindows(value);
                nulls[size_t(i)] = value.isEmpty() ? -1 : 0;
                insert.setText(i, values[size_t(i)], nulls[size_t(i)]);
            }
            if (!insert.execute()) {
                break;
            }
            ++records;
        }
    }
    DBFClose(dbf);
    return records / (timer.nsecsElapsed() / 1e9);
}

long PeakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The peak memory of one way loading `records` records, in a process of its own; -1 when the
// process failed.
long PeakOfOneLoad(const QString& program, int records, const QString& way) {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(program, {QString::number(records), way, "once"});
    if (!child.waitForFinished(-1) || child.exitCode() != 0) {
        return -1;
    }
    for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
        if (line.startsWith("peak kB: ")) {
            return line.mid(9).toLong();
        }
    }
    return -1;
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const int records = argc > 1 ? QString(argv[1]).toInt() : 50000;
    // "window" or "direct" runs only that way, for a profiler.
    const QString only = argc > 2 ? QString(argv[2]) : QString();
    // In memory where the system has a memory file system: with forced writes on a disk,
    // the wait for the disk varies from run to run by more than the layers under test cost.
    const QString memory = "/dev/shm";
    QTemporaryDir folder(QDir(memory).exists() ? memory + "/lpu_load_bench-XXXXXX"
                                               : QDir::tempPath() + "/lpu_load_bench-XXXXXX");
    SetProgramFolder(folder.path());
    SilentInteraction interaction;
    SetUserInteraction(&interaction);
    const QString dbf = folder.filePath("lpu.dbf");
    const QString gdb = folder.filePath("bench.gdb");
    WriteFile(dbf, records);

    IbDatabase::createDatabase(gdb, "SYSDBA", "", 4096, "WIN1251");
    dm = new Tdm;
    if (!ConnectDatabase(gdb, dm->IBDB, "SYSDBA", "")) {
        return 1;
    }
    CreateTableFromDescriptor(dm->IBDB, "lpu", CatalogueDescriptors()[0]);

    auto* form = new TformViewLpu(nullptr);
    form->show();
    QCoreApplication::processEvents();
    // The top level's statement stays prepared after its rows are shown, and a prepared
    // statement keeps the table from being dropped between the runs.
    dm->IBQuery1.close();
    dm->IBQuery1.unprepare();

    if (argc > 3 && QString(argv[3]) == "once") {
        const double rate =
            only == "direct" ? DirectLoop(dm->IBDB, dbf) : WindowLoad(*form, dbf, records);
        std::printf("rate: %.0f\npeak kB: %ld\n", rate, PeakKilobytes());
        delete form;
        delete dm;
        return rate > 0 ? 0 : 1;
    }

    // Warm the engine's cache once, then alternate the two ways and keep each one's best.
    if (only.isEmpty()) {
        DirectLoop(dm->IBDB, dbf);
        Empty(dm->IBDB);
    }
    double direct = 0;
    double window = 0;
    QString windowRows;
    QString directRows;
    for (int round = 0; round < 4; ++round) {
        for (int place = 0; place < 2; ++place) {
            if ((round + place) % 2 == 0) {
                if (only != "direct") {
                    window = std::max(window, WindowLoad(*form, dbf, records));
                    windowRows = RowsDigest(dm->IBDB);
                }
            } else if (only != "window") {
                direct = std::max(direct, DirectLoop(dm->IBDB, dbf));
                directRows = RowsDigest(dm->IBDB);
            }
            Empty(dm->IBDB);
        }
    }
    std::printf("records:                 %d\n", records);
    std::printf("direct fbclient loop:    %.0f records/s\n", direct);
    std::printf("window's load:           %.0f records/s\n", window);
    std::printf("ratio window / direct:   %.2f (target 0.8 or above)\n", window / direct);
    std::printf("rows stored (count/digest): window %s, direct %s\n", qPrintable(windowRows),
                qPrintable(directRows));
    if (only.isEmpty()) {
        const QString program = QCoreApplication::applicationFilePath();
        long peaks[2][2] = {};
        const int sizes[2] = {10000, 100000};
        for (int size = 0; size < 2; ++size) {
            for (int way = 0; way < 2; ++way) {
                peaks[size][way] = PeakOfOneLoad(program, sizes[size], way ? "direct" : "window");
                std::printf("peak memory, %6d records, %-6s %7.1f MB\n", sizes[size],
                            way ? "direct" : "window", peaks[size][way] / 1024.0);
            }
        }
        std::printf("window's growth 10,000 -> 100,000 records: %.1f MB (target 50 or less); "
                    "direct loop's: %.1f MB\n",
                    (peaks[1][0] - peaks[0][0]) / 1024.0, (peaks[1][1] - peaks[0][1]) / 1024.0);
    }
    delete form;
    delete dm;
    dm = nullptr;
    SetUserInteraction(nullptr);
    return 0;
}
