// Loads one DBF file of 50,000 records into a table in three ways in the same run:
// - CopyDataSetToTable, with its progress display and window events after every record;
// - a plain loop over our own wrapper (one prepared insert, one transaction, no display);
// - a direct loop written on the client libraries themselves: shapelib reads the fields by
//   index, fbclient inserts through one prepared statement with text parameters in one
//   transaction, with the same code-page conversion (866 to Unicode to 1251) as the others.
//   It is the least that such a load can cost, so it shows what our own layers add.
// Prints the median rate of each way over the rounds, the ratios copy / direct (target 0.8 or
// above) and wrapper / direct, and its verdict; exits non-zero when the target is not met.
//
//     copy_bench [records]      (run with QT_QPA_PLATFORM=offscreen where there is no display)

#include "DbfTable.h"
#include "DirectInsert.h"
#include "FbClient.h"
#include "IBFunctions_unit.h"
#include "Interaction.h"
#include "ProgramFolder.h"
#include "StatusBar.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMainWindow>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <ibase.h>
#include <shapefil.h>
#include <vector>

namespace {

constexpr double LeastRatio = 0.8;

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

const char* const Insert = "insert into rp_tcell (TREP_ID,R,C,T,D,SEND,DESCR)values "
                           "(:TREP_ID,:R,:C,:T,:D,:SEND,:DESCR)";

void WriteFile(const QString& path, int records) {
    DbfTable table;
    table.setOemTranslate(true);
    table.create(path, {{"TREP_ID", 'N', 4, 0},
                        {"R", 'N', 4, 0},
                        {"C", 'N', 2, 0},
                        {"T", 'C', 10, 0},
                        {"D", 'C', 100, 0},
                        {"SEND", 'N', 2, 0},
                        {"DESCR", 'C', 100, 0}});
    for (int i = 0; i < records; ++i) {
        table.append();
        table.setFieldValue("TREP_ID", "1");
        table.setFieldValue("R", QString::number(i % 10000));
        table.setFieldValue("C", QString::number(i % 50));
        table.setFieldValue("T", "N");
        table.setFieldValue("D", QString("Численность застрахованных лиц, строка %1").arg(i));
        table.setFieldValue("SEND", i % 3 == 0 ? "1" : "");
        table.setFieldValue("DESCR", "Пояснение к ячейке");
        table.post();
    }
    table.close();
}

double PlainLoop(IbDatabase& database, const QString& path) {
    QElapsedTimer timer;
    timer.start();
    DbfTable table;
    table.setOemTranslate(true);
    table.open(path);
    IbStatement insert;
    insert.setDatabase(&database);
    insert.setTransaction(database.defaultTransaction());
    insert.setSql(Insert);
    database.defaultTransaction()->startTransaction();
    QList<IbParam>& params = insert.params();
    int records = 0;
    for (; !table.eof(); table.next()) {
        for (IbParam& param : params) {
            param.setAsString(table.fieldAsString(param.name()));
        }
        insert.execute();
        ++records;
    }
    database.defaultTransaction()->commit();
    return records / (timer.nsecsElapsed() / 1e9);
}

// The same load written on the client library alone: every parameter bound as Windows-1251
// text.
double DirectLoop(IbDatabase& database, const QString& path) {
    static const char* const fields[] = {"TREP_ID", "R", "C", "T", "D", "SEND", "DESCR"};
    constexpr int count = 7;
    QElapsedTimer timer;
    timer.start();
    DBFHandle dbf = DBFOpen(QFile::encodeName(path).constData(), "rb");
    if (!dbf) {
        return 0;
    }
    int index[count];
    char types[count];
    for (int i = 0; i < count; ++i) {
        index[i] = DBFGetFieldIndex(dbf, fields[i]);
        types[i] = DBFGetNativeFieldType(dbf, index[i]);
    }
    QStringDecoder fromOem("IBM866");
    QStringEncoder toWindows("windows-1251");

    int records = 0;
    {
        DirectInsert insert(
            database, "insert into rp_tcell (TREP_ID,R,C,T,D,SEND,DESCR)values (?,?,?,?,?,?,?)",
            count);
        if (!insert.prepared()) {
            DBFClose(dbf);
            return 0;
        }
        std::vector<QByteArray> values(count);
        std::vector<short> nulls(count, 0);
        const int total = DBFGetRecordCount(dbf);
        for (int record = 0; record < total; ++record) {
            for (int i = 0; i < count; ++i) {
                QString value = fromOem(QByteArray(DBFReadStringAttribute(dbf, record, index[i])));
                if (types[i] == 'N' && value.isEmpty()) {
                    value = "0";
                }
                values[size_t(i)] = toWindows(value);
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

double Copy(IbDatabase& database, const QString& path, TStatusBar* bar, int records) {
    IbQuery query;
    QElapsedTimer timer;
    timer.start();
    const int result = CopyDataSetToTable(database, query, path, Insert, bar, 500000, "");
    if (result != 0) {
        std::fprintf(stderr, "copy failed: %d\n", result);
    }
    return records / (timer.nsecsElapsed() / 1e9);
}

// A new, empty table for every run: rows deleted by one run would otherwise be swept up by
// the engine's garbage collection during the next one and charged to it.
void Empty(IbDatabase& database) {
    ExecuteSql(database, "drop table rp_tcell", true);
    ExecuteSql(database,
               "create table rp_tcell(TREP_ID numeric(4,0) not null,R numeric(4,0) not null,"
               "C numeric(2,0) not null,T varchar(10),D varchar(255),SEND numeric(2,0),"
               "DESCR varchar(255))",
               true);
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const int records = argc > 1 ? QString(argv[1]).toInt() : 50000;
    // In memory where the system has a memory file system: with forced writes on a disk,
    // the wait for the disk varies from run to run by more than the layers under test cost.
    const QString memory = "/dev/shm";
    QTemporaryDir folder(QDir(memory).exists() ? memory + "/copy_bench-XXXXXX"
                                               : QDir::tempPath() + "/copy_bench-XXXXXX");
    SetProgramFolder(folder.path());
    const QString dbf = folder.filePath("rp_tcell.dbf");
    const QString gdb = folder.filePath("bench.gdb");
    WriteFile(dbf, records);

    IbDatabase::createDatabase(gdb, "SYSDBA", "", 4096, "WIN1251");
    IbDatabase database;
    IbTransaction transaction(&database);
    database.setDefaultTransaction(&transaction);
    if (!ConnectDatabase(gdb, database, "SYSDBA", "")) {
        return 1;
    }
    ExecuteSql(database, "create table rp_tcell(n integer)", true);
    Empty(database);

    QMainWindow window;
    window.resize(870, 640);
    auto* bar = new TStatusBar(&window);
    bar->addPanel(50);
    bar->addPanel(50);
    window.setCentralWidget(bar);
    window.show();

    // Warm the engine's cache once, then alternate the three ways; each one's median counts.
    PlainLoop(database, dbf);
    Empty(database);
    std::vector<double> directs;
    std::vector<double> plains;
    std::vector<double> copies;
    // Each way takes each place in the order in turn, so that none is always the one that
    // runs after another.
    for (int round = 0; round < 6; ++round) {
        for (int place = 0; place < 3; ++place) {
            switch ((round + place) % 3) {
            case 0:
                copies.push_back(Copy(database, dbf, bar, records));
                break;
            case 1:
                plains.push_back(PlainLoop(database, dbf));
                break;
            default:
                directs.push_back(DirectLoop(database, dbf));
                break;
            }
            Empty(database);
        }
    }
    const double direct = Median(directs);
    const double plain = Median(plains);
    const double copy = Median(copies);
    const double ratio = direct > 0 ? copy / direct : 0;
    std::printf("records:                 %d, the median of 6 rounds\n", records);
    std::printf("direct fbclient loop:    %.0f records/s\n", direct);
    std::printf("loop over the wrapper:   %.0f records/s\n", plain);
    std::printf("CopyDataSetToTable:      %.0f records/s\n", copy);
    std::printf("ratio copy / direct:     %.2f (target %.2f or above): %s\n", ratio, LeastRatio,
                ratio >= LeastRatio ? "met" : "NOT MET");
    std::printf("ratio wrapper / direct:  %.2f\n", plain / direct);
    return ratio >= LeastRatio ? 0 : 1;
}
