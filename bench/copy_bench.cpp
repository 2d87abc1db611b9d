// Loads one DBF file of 50,000 records into a table twice in the same run: through
// CopyDataSetToTable with its progress display, and through the plainest loop (one prepared
// insert, one transaction, no progress display). Prints records per second of both and the
// ratio copy / plain, which should stay at 0.8 or above.
//
//     copy_bench [records]      (run with QT_QPA_PLATFORM=offscreen where there is no display)

#include "DbfTable.h"
#include "FbClient.h"
#include "IBFunctions_unit.h"
#include "Interaction.h"
#include "ProgramFolder.h"
#include "StatusBar.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QTemporaryDir>
#include <cstdio>

namespace {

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

void Empty(IbDatabase& database) {
    ExecuteSql(database, "delete from rp_tcell", true);
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const int records = argc > 1 ? QString(argv[1]).toInt() : 50000;
    QTemporaryDir folder;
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
    ExecuteSql(database,
               "create table rp_tcell(TREP_ID numeric(4,0) not null,R numeric(4,0) not null,"
               "C numeric(2,0) not null,T varchar(10),D varchar(255),SEND numeric(2,0),"
               "DESCR varchar(255))",
               true);

    QMainWindow window;
    window.resize(870, 640);
    auto* bar = new TStatusBar(&window);
    bar->addPanel(50);
    bar->addPanel(50);
    window.setCentralWidget(bar);
    window.show();

    // Warm the engine's cache once, then alternate the two ways and keep each one's best.
    PlainLoop(database, dbf);
    Empty(database);
    double plain = 0;
    double copy = 0;
    for (int round = 0; round < 2; ++round) {
        copy = std::max(copy, Copy(database, dbf, bar, records));
        Empty(database);
        plain = std::max(plain, PlainLoop(database, dbf));
        Empty(database);
    }
    std::printf("records:              %d\n", records);
    std::printf("plain loop:           %.0f records/s\n", plain);
    std::printf("CopyDataSetToTable:   %.0f records/s\n", copy);
    std::printf("ratio copy / plain:   %.2f (target 0.80 or above)\n", copy / plain);
    return 0;
}
