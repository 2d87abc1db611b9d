// The directory load: a DBF file of the fund replaces every row of a table, as one unit.

#include "DatabaseFixture.h"
#include "DbfTable.h"
#include "DirectoryLoad_unit.h"
#include "FbClient.h"
#include "IBFunctions_unit.h"
#include "SampleDirectories.h"
#include "Schema_unit.h"
#include "StatusBar.h"
#include "StatusBarWindow.h"
#include "TestDatabase.h"
#include "TestFiles.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProgressBar>
#include <QStringEncoder>
#include <QTest>
#include <QTimer>
#include <memory>

namespace {

// One record of an SMO directory file, every value in its text form.
struct SmoRecord {
    // The order matters: tests fill these members by position, and writeSmo() passes them on in
    // the same order to match the fields of the file.
    QString npp, name, priznOld, priznPop, smoAssign;
};

// What the program shows while a load runs, seen between two records.
struct Glimpse {
    QString text;
    // The value -1 stays when no gauge was on the status bar at that moment, which tells "no
    // gauge" apart from a gauge standing at 0.
    int gaugeMaximum = -1;
    int gaugeValue = -1;
    bool busy = false;
    bool running = false;
};

// Puts `bytes` in place of a field's value in record `record` (0-based) of a DBF file, as
// another program may have written it where our own writer refuses: the header tells where.
bool PatchDbfField(const QString& path, int record, const QString& field, const QByteArray& bytes) {
    // The whole file is read, changed in memory and written back. The result is false, with
    // nothing written, when the file is shorter than a header, the field is unknown or the width
    // differs.
    QByteArray file = FileBytes(path);
    if (file.size() < 32) {
        return false;
    }
    // DBF stores its lengths as two bytes, the low one first. The bytes 0xC1 0x00 give 193, the
    // length of a header with five fields: 32 + 5 * 32 + 1. The casts to uchar keep bytes above
    // 0x7F from turning negative.
    const auto word = [&](int at) { return int(uchar(file[at])) | int(uchar(file[at + 1])) << 8; };
    const int headerLength = word(8);
    const int recordLength = word(10);
    // A record begins with its deletion flag, so the first field starts one byte in.
    int offset = 1;
    // The field descriptors are 32 bytes each, follow the 32-byte file header and end at the byte
    // 0x0D.
    for (int at = 32; at + 32 <= headerLength && file[at] != 0x0D; at += 32) {
        const QByteArray name = file.mid(at, 11);
        const int width = uchar(file[at + 16]);
        if (QString::fromLatin1(name.left(name.indexOf('\0'))) == field) {
            // The new bytes must fill the field exactly. A shorter or longer value would shift all
            // that follows and damage the file in another way than the test intends.
            if (bytes.size() != width) {
                return false;
            }
            // The position is the header, the records before this one, then the fields before this
            // one. With a code field of 4 bytes in front, the second field of record 1 lies at
            // headerLength + recordLength + 5.
            file.replace(headerLength + record * recordLength + offset, width, bytes);
            return WriteFileBytes(path, file);
        }
        offset += width;
    }
    return false;
}

} // namespace

// Both types are used as columns of test data, which Qt Test handles through their meta types.
Q_DECLARE_METATYPE(SmoRecord)
Q_DECLARE_METATYPE(DatabaseWay)

class TestDirectoryLoad : public QObject {
    Q_OBJECT

    std::unique_ptr<DatabaseFixture> f;
    // The load reads through this table, which the test owns, so verifyRestored() can see whether
    // the load closed it again.
    DbfTable file;

    // Writes the records under the given name in the fixture's folder and returns the path.
    // Repeated calls with the default name use the same path, so a test that needs two files at
    // once names the second.
    QString writeSmo(const QList<SmoRecord>& records,
                     QList<DbfTable::FieldDef> fields = SmoDirectoryFileFields(),
                     const QString& name = "smo.dbf") {
        const QString path = f->folder.file(name);
        QList<QStringList> values;
        for (const SmoRecord& r : records) {
            values << QStringList{r.npp, r.name, r.priznOld, r.priznPop, r.smoAssign};
        }
        Write866Dbf(path, fields, values);
        return path;
    }
    // Collects pointers to the fixture's objects without owning them. It is built anew for each
    // load, because a test may replace the fixture and leave older pointers dangling.
    DirectoryLoadPlace place() {
        DirectoryLoadPlace p;
        p.window = f->window.get();
        p.statusBar = f->StatusBar2;
        p.database = &f->IBDB;
        p.table = &f->IBTable1;
        p.file = &file;
        return p;
    }
    // Loads by the SMO rules only. Tests of LPU or of another table call LoadDirectoryFile()
    // themselves.
    DirectoryLoadOutcome load(const QString& path) {
        return LoadDirectoryFile(path, SmoDirectoryLoad(), place());
    }
    QStringList smoRows() {
        // Each row becomes one text such as "3|Прежняя|Fa|1|null". The coalesce calls are needed
        // because joining a null in SQL makes the whole result null, which would hide the other
        // columns.
        return f->column("select smo_id || '|' || coalesce(name, 'null') || '|' || "
                         "coalesce(prizn_old, 'null') || '|' || coalesce(prizn_pop, 'null') || "
                         "'|' || coalesce(smo_assign, 'null') from smo order by smo_id, name");
    }
    // The rows of smo before a load that must leave them so: the fund's and one company.
    const QStringList previous{"0|ТРВТКУ|Fa|2|null", "3|Прежняя|Fa|1|null"};
    // A failing check here leaves only this helper, not the test that called it. Callers therefore
    // ask QTest::currentTestFailed() right afterwards and return.
    void addPreviousRows() {
        QVERIFY_SQL(*f, ExecuteSql(f->IBDB,
                                   "insert into smo (smo_id, name, prizn_old, prizn_pop) "
                                   "values (3, 'Прежняя', 'Fa', 1)",
                                   true));
        QCOMPARE(smoRows(), previous);
    }
    // The earlier rows of both directories, SMO and LPU.
    void addPreviousRowsOfBoth() {
        addPreviousRows();
        // Stops before the second insert when the first helper failed; the callers of this helper
        // make the same check once more.
        if (QTest::currentTestFailed()) {
            return;
        }
        // The parent's code 0 puts this entry at the top level. A load of LPU that emptied the
        // table and was not rolled back would lose it.
        QVERIFY_SQL(*f, ExecuteSql(f->IBDB,
                                   "insert into lpu (npp, nppprev, name) values "
                                   "(27, 0, 'Прежний город')",
                                   true));
    }
    // A refused record's `box` is logged and says so; both directories keep their earlier rows.
    void verifyBothKept(const QString& box) {
        QVERIFY2(box.endsWith("Справочник остался прежним."), qPrintable(box));
        // Only the first line of the box is searched for, since the log keeps the lines of a
        // message as separate entries.
        QVERIFY(f->folder.logTexts("tabelix.log").join('\n').contains(box.section('\n', 0, 0)));
        QCOMPARE(smoRows(), previous);
        QCOMPARE(f->column("select npp || '|' || name from lpu"), QStringList{"27|Прежний город"});
        verifyRestored();
    }
    // Holds after a load of any result: the running mark is cleared, the busy pointer and the
    // gauge are gone, and the file and the table are closed. A leftover would block or disturb the
    // next load.
    void verifyRestored() {
        QVERIFY(!DirectoryLoadRunning());
        QVERIFY(!QApplication::overrideCursor());
        QVERIFY(f->StatusBar2->findChildren<QProgressBar*>().isEmpty());
        QVERIFY(!file.active());
        QVERIFY(!f->IBTable1.active());
    }
    // Samples the display after every record of the load that `run` starts.
    QList<Glimpse> watch(const std::function<void()>& run) {
        QList<Glimpse> seen;
        QTimer timer;
        // An interval of 0 makes the timer fire each time events are handled. The watcher has no
        // event loop of its own, so samples come only when the running load lets events through.
        timer.setInterval(0);
        connect(&timer, &QTimer::timeout, [&] {
            Glimpse g;
            g.text = f->StatusBar2->panelText(0);
            // The gauge exists only during a load, so it is looked up for each sample instead of
            // being kept as a pointer.
            if (auto* gauge = f->StatusBar2->findChild<QProgressBar*>()) {
                g.gaugeMaximum = gauge->maximum();
                g.gaugeValue = gauge->value();
            }
            // overrideCursor() is null when no pointer is set, so it is tested before its shape is
            // read.
            g.busy = QApplication::overrideCursor() &&
                     QApplication::overrideCursor()->shape() == Qt::BusyCursor;
            g.running = DirectoryLoadRunning();
            seen << g;
        });
        // The timer has to run before the load begins, or the first glimpse, taken before any
        // progress text, would be missed. It stops when it goes out of scope on return.
        timer.start();
        run();
        return seen;
    }

private slots:
    void init() {
        f = std::make_unique<DatabaseFixture>();
        QVERIFY_SQL(*f, f->connect());
        CheckDatabaseStructure(f->IBDB, StatusBarWindow(nullptr, f->window.get()));
        QCOMPARE(f->committedCount("smo where smo_id = 0"), 1);
    }
    void cleanup() {
        f.reset();
        file.close();
    }

    void recordsArriveByTheTransferRule() {
        const QString longName = "Страховая медицинская компания \"Тальминская защита\"";
        QCOMPARE(longName.size(), 51);
        const QString path = writeSmo({
            {"5", "Страховая компания О'Нил", "False", "1", ""},
            {"0", "ТФОМС Тальминской области", "False", "0", ""},
            {"7", longName.left(35), "True", "2", "5"},
            {"", "Без кода", "False", "0", ""},
            {"12", "Ромашка-Мед", "", "", ""},
        });
        const DirectoryLoadOutcome outcome = load(path);
        QCOMPARE(outcome.result, DirectoryLoadResult::Loaded);
        QCOMPARE(outcome.count, 3);
        QVERIFY(!f->IBTransaction1.inTransaction()); // committed
        // Code 0 and an empty code are skipped; the fund's own row is the load's own.
        QCOMPARE(
            smoRows(),
            (QStringList{"0|ТРВТКУ|Fa|2|null", "5|Страховая компания О'Нил|Fa|1|null",
                         "7|" + longName.left(30) + "|Tr|2|5", "12|Ромашка-Мед|null|null|null"}));
        QCOMPARE(f->committedCount("smo"), 4);
        QCOMPARE(f->folder.ui().texts(),
                 QStringList{"Справочник СМО загружен успешно! Для продолжения нажмите ОК."});
        QCOMPARE(f->folder.ui().messages[0].owner, f->window.get());
        QCOMPARE(f->folder.logTexts("tabelix.log").last(),
                 "Справочник СМО успешно загружен. Количество загруженных записей : 3");
        QCOMPARE(f->StatusBar2->panelText(0), "Загружено записей : 3");
        verifyRestored();
        // the start-up that follows finds the companies as the load left them: the month
        // asks for as many forms now as after a restart
        const QStringList loaded = smoRows();
        CheckDatabaseStructure(f->IBDB, StatusBarWindow(nullptr, f->window.get()));
        QCOMPARE(smoRows(), loaded);
        QVERIFY(f->folder.logTexts("tabelix.log")
                    .contains("Тальминское отделение ВТКУ обнаружено в справочнике СМО!"));
    }

    void fileWithoutRecordsEmptiesTheTable() {
        const QString path = writeSmo({});
        const DirectoryLoadOutcome outcome = load(path);
        QCOMPARE(outcome.result, DirectoryLoadResult::Loaded);
        QCOMPARE(outcome.count, 0);
        QCOMPARE(smoRows(), QStringList{"0|ТРВТКУ|Fa|2|null"});
        QCOMPARE(f->StatusBar2->panelText(0), "Загружено записей : 0");
        QCOMPARE(f->folder.logTexts("tabelix.log").last(),
                 "Справочник СМО успешно загружен. Количество загруженных записей : 0");
        verifyRestored();
    }

    void progressShowsWhileTheLoadRuns() {
        QList<SmoRecord> records;
        // The leading record has code 0 and is skipped, so the file has 41 records of which 40 are
        // stored. This separates the position in the file from the count of stored rows.
        records << SmoRecord{"0", "ТФОМС", "False", "0", ""};
        for (int i = 1; i <= 40; ++i) {
            records << SmoRecord{QString::number(i), "Компания " + QString::number(i), "False", "1",
                                 ""};
        }
        const QString path = writeSmo(records);
        // The result is checked inside the lambda, because watch() returns only the samples.
        const QList<Glimpse> seen =
            watch([&] { QCOMPARE(load(path).result, DirectoryLoadResult::Loaded); });
        // window events after the first record, after each painted one and after the last
        QVERIFY(seen.size() >= 3);
        // Between records: the busy pointer and the gauge over the file's records from the
        // start; the skipped record 1 writes no text.
        QVERIFY(seen.first().busy);
        // The gauge counts all records of the file, the skipped one included, hence 41 and not 40.
        QCOMPARE(seen.first().gaugeMaximum, 41);
        QCOMPARE(seen.first().gaugeValue, 0);
        QCOMPARE(seen.first().text, QString());
        // The text of the first stored record (record 2 of 41) within the first half second.
        const Glimpse& first = seen[1];
        QVERIFY(first.busy);
        QVERIFY(first.running);
        QCOMPARE(first.gaugeMaximum, 41);
        // Record 1 was skipped without painting, so the first painted position is 2.
        QCOMPARE(first.gaugeValue, 2);
        QCOMPARE(first.text, "Загрузка 2/41:0 зап/сек; 00:00:00 до конца загрузки");
        // The last record is painted as well, so the display ends at 41 of 41 and does not stop at
        // an earlier step.
        QCOMPARE(seen.last().text, "Загрузка 41/41:0 зап/сек; 00:00:00 до конца загрузки");
        QCOMPARE(seen.last().gaugeValue, 41);
        verifyRestored();
    }

    void fileAllOfCodeZeroWritesNoProgress() {
        const QString path = writeSmo({{"0", "ТФОМС", "False", "0", ""}, {"", "?", "", "", ""}});
        const QList<Glimpse> seen =
            watch([&] { QCOMPARE(load(path).result, DirectoryLoadResult::Loaded); });
        for (const Glimpse& g : seen) {
            QCOMPARE(g.text, QString());
            QCOMPARE(g.gaugeValue, 0);
        }
        QCOMPARE(smoRows(), QStringList{"0|ТРВТКУ|Fa|2|null"});
    }

    void refusedFileLeavesTheTable_data() {
        QTest::addColumn<QString>("kind");
        // The text that the box has to mention besides the path: the field at fault, where a
        // single field is the reason.
        QTest::addColumn<QString>("named");
        QTest::newRow("not a DBF file") << "text"
                                        << "";
        QTest::newRow("missing file") << "missing"
                                      << "";
        QTest::newRow("a field missing") << "no SMO_ASSIGN"
                                         << "SMO_ASSIGN";
        QTest::newRow("a field of a type not read") << "memo NAME"
                                                    << "NAME";
    }
    void refusedFileLeavesTheTable() {
        QFETCH(QString, kind);
        QFETCH(QString, named);
        addPreviousRows();
        if (QTest::currentTestFailed()) {
            return;
        }
        // The kind "missing" has no branch below: the path is simply never created, and the load
        // gets the name of a file that does not exist.
        QString path = f->folder.file("smo.dbf");
        if (kind == "text") {
            QFile text(path);
            QVERIFY(text.open(QIODevice::WriteOnly));
            text.write("NPP;NAME\r\n1;Компания\r\n");
        } else if (kind == "no SMO_ASSIGN") {
            QList<DbfTable::FieldDef> fields = SmoDirectoryFileFields();
            fields.removeLast();
            writeSmo({{"1", "Новая", "False", "1", ""}}, fields);
        } else if (kind == "memo NAME") {
            writeSmo({{"1", "Новая", "False", "1", ""}});
            // the type letter of NAME, the second field descriptor of the header, becomes M
            QFile dbf(path);
            QVERIFY(dbf.open(QIODevice::ReadWrite));
            // The offset is 32 for the file header, 32 for the first descriptor and 11 for the
            // field's name, so byte 75 holds the type letter of the second field.
            QVERIFY(dbf.seek(32 + 32 + 11));
            QVERIFY(dbf.write("M", 1) == 1);
        }
        const DirectoryLoadOutcome outcome = load(path);
        // Refused means that the file was turned down as a whole before any record was taken. An
        // error at a single record gives Failed instead, together with its number.
        QCOMPARE(outcome.result, DirectoryLoadResult::Refused);
        QCOMPARE(smoRows(), previous);
        // The two rows are the fund's own and the one from addPreviousRows(). They must still be
        // there as committed rows, not just visible in an open transaction.
        QCOMPARE(f->committedCount("smo"), 2);
        QCOMPARE(f->folder.ui().messages.size(), 1);
        const QString box = f->folder.ui().texts().first();
        QVERIFY2(box.startsWith("Справочник СМО не загружен: "), qPrintable(box));
        QVERIFY2(box.contains(path), qPrintable(box));
        QVERIFY2(box.contains(named), qPrintable(box));
        QCOMPARE(f->folder.logTexts("tabelix.log").last(), box);
        // No progress text may appear, since no record was ever loaded.
        QCOMPARE(f->StatusBar2->panelText(0), QString());
        verifyRestored();
    }

    void failingRecordRollsEverythingBack_data() {
        QTest::addColumn<SmoRecord>("bad");
        QTest::addColumn<QString>("column");
        QTest::newRow("a code too large for SMO_ID")
            << SmoRecord{"70000", "Большая", "False", "1", ""} << "SMO_ID";
        QTest::newRow("a number too large for PRIZN_POP")
            << SmoRecord{"9", "Большая", "False", "99999", ""} << "PRIZN_POP";
        QTest::newRow("a number too large for SMO_ASSIGN")
            << SmoRecord{"9", "Большая", "False", "1", "40000"} << "SMO_ASSIGN";
    }
    void failingRecordRollsEverythingBack() {
        QFETCH(SmoRecord, bad);
        QFETCH(QString, column);
        addPreviousRows();
        if (QTest::currentTestFailed()) {
            return;
        }
        QList<DbfTable::FieldDef> fields = SmoDirectoryFileFields();
        fields[0].width = 6;
        fields[3].width = 6;
        fields[4].width = 6;
        const QString path = writeSmo({{"1", "Первая", "False", "1", ""},
                                       {"2", "Вторая", "True", "2", ""},
                                       bad,
                                       {"4", "Четвёртая", "False", "1", ""}},
                                      fields);
        const DirectoryLoadOutcome outcome = load(path);
        QCOMPARE(outcome.result, DirectoryLoadResult::Failed);
        QCOMPARE(outcome.record, 3);
        QCOMPARE(smoRows(), previous);
        QCOMPARE(f->committedCount("smo"), 2);
        QCOMPARE(f->folder.ui().messages.size(), 1);
        const QString box = f->folder.ui().texts().first();
        QVERIFY2(box.startsWith("Справочник СМО не загружен: запись #3 файла " + path),
                 qPrintable(box));
        QVERIFY2(box.contains("(столбец " + column + ")"), qPrintable(box));
        QVERIFY2(box.endsWith("Справочник остался прежним."), qPrintable(box));
        // the log holds the same text, its lines each a line of the file
        const QStringList log = f->folder.logTexts("tabelix.log");
        QCOMPARE(log.last(), "Справочник остался прежним.");
        QVERIFY(log.join('\n').contains(box.section('\n', 0, 0)));
        QCOMPARE(f->StatusBar2->panelText(0), QString());
        verifyRestored();
        // the table takes a good file right after
        QCOMPARE(load(writeSmo({{"1", "Первая", "False", "1", ""}})).result,
                 DirectoryLoadResult::Loaded);
        QCOMPARE(smoRows(), (QStringList{"0|ТРВТКУ|Fa|2|null", "1|Первая|Fa|1|null"}));
    }

    // A file of many records goes to the engine many records to a call, over the network as
    // within the program; a record the engine refuses in the middle of a call is named by its
    // own number and column, and the directory keeps the rows it had.
    void manyRecordsGoWholeOrNotAtAll_data() {
        QTest::addColumn<DatabaseWay>("way");
        QTest::newRow(WayName(DatabaseWay::Embedded)) << DatabaseWay::Embedded;
        QTest::newRow(WayName(DatabaseWay::Tcp)) << DatabaseWay::Tcp;
    }
    void manyRecordsGoWholeOrNotAtAll() {
        QFETCH(DatabaseWay, way);
        f.reset(); // the fixture's seam goes with it: the new one sets its own
        f = std::make_unique<DatabaseFixture>(way);
        QVERIFY_SQL(*f, f->connect());
        CheckDatabaseStructure(f->IBDB, StatusBarWindow(nullptr, f->window.get()));
        QList<DbfTable::FieldDef> fields = SmoDirectoryFileFields();
        fields[0].width = 6;
        QList<SmoRecord> records;
        for (int i = 1; i <= 500; ++i) {
            records << SmoRecord{QString::number(i), "Компания №" + QString::number(i),
                                 i % 7 ? "False" : "True", QString::number(i % 3),
                                 i % 5 ? "" : QString::number(i / 5)};
        }
        QCOMPARE(load(writeSmo(records, fields)).result, DirectoryLoadResult::Loaded);
        const QStringList stored = smoRows();
        QCOMPARE(stored.size(), 501); // and the fund's
        QCOMPARE(f->column("select count(*) from smo where name = 'Компания №' || smo_id and "
                           "prizn_pop = mod(smo_id, 3) and prizn_old = "
                           "iif(mod(smo_id, 7) = 0, 'Tr', 'Fa') and coalesce(smo_assign, -1) = "
                           "iif(mod(smo_id, 5) = 0, smo_id / 5, -1)"),
                 QStringList{"500"});
        records[249].npp = "70000"; // beyond SMO_ID's smallint
        const DirectoryLoadOutcome outcome = load(writeSmo(records, fields, "bad.dbf"));
        QCOMPARE(outcome.result, DirectoryLoadResult::Failed);
        QCOMPARE(outcome.record, 250);
        const QString box = f->folder.ui().texts().last();
        QVERIFY2(box.startsWith("Справочник СМО не загружен: запись #250 файла "), qPrintable(box));
        QVERIFY2(box.contains("(столбец SMO_ID)"), qPrintable(box));
        QCOMPARE(smoRows(), stored);
        verifyRestored();
    }

    // A code that is no whole number is not taken for 0: not stored as institution 0, not
    // skipped as the fund's own entry. The load is refused as for any failing record.
    void codeThatIsNoNumberRefusesTheLoad_data() {
        QTest::addColumn<bool>("lpu");
        QTest::addColumn<QString>("code");
        QTest::newRow("SMO: a letter O for a zero") << false << "10O1";
        QTest::newRow("SMO: a fraction") << false << "2.5";
        QTest::newRow("LPU: a letter O for a zero") << true << "10O1";
        QTest::newRow("LPU: a dash") << true << "-";
    }
    void codeThatIsNoNumberRefusesTheLoad() {
        QFETCH(bool, lpu);
        QFETCH(QString, code);
        addPreviousRowsOfBoth();
        if (QTest::currentTestFailed()) {
            return;
        }
        const QString path = f->folder.file("codes.dbf");
        // The code becomes a character field of 6 places, because a numeric field would not be
        // written with texts such as "10O1" or "-".
        QList<DbfTable::FieldDef> fields =
            lpu ? QList<DbfTable::FieldDef>{{"NPP", 'C', 6, 0}, {"NPPPREV", 'N', 4, 0}}
                : SmoDirectoryFileFields();
        fields[0] = {"NPP", 'C', 6, 0};
        if (lpu) {
            // For LPU the list starts with just the two code fields, and the remaining fields of
            // the directory are added behind them without repeating those two.
            for (const DbfTable::FieldDef& field : LpuDirectoryFileFields()) {
                if (field.name != "NPP" && field.name != "NPPPREV") {
                    fields << field;
                }
            }
        }
        {
            // The inner block ends the life of this table before the load opens the same path, so
            // the file is complete and closed by then.
            DbfTable table;
            table.setOemTranslate(true);
            table.create(path, fields);
            // The records before the bad one hold a usable code, an empty one and 0. None of them
            // may stop the load, and all of them count, so the failure is expected at record 4.
            for (const QString& npp : {QString("1"), QString(""), QString("0"), code}) {
                table.append();
                table.setFieldValue("NPP", npp);
                table.setFieldValue("NAME", "Запись " + npp);
                table.post();
            }
        }
        const DirectoryLoad load = lpu ? LpuDirectoryLoad() : SmoDirectoryLoad();
        const DirectoryLoadOutcome outcome = LoadDirectoryFile(path, load, place());
        QCOMPARE(outcome.result, DirectoryLoadResult::Failed);
        QCOMPARE(outcome.record, 4);
        QCOMPARE(f->folder.ui().messages.size(), 1);
        const QString box = f->folder.ui().texts().first();
        QVERIFY2(box.contains("запись #4 файла " + path), qPrintable(box));
        QVERIFY2(box.contains("NPP"), qPrintable(box));
        // The box quotes the text as it stands in the file, so the user sees which characters are
        // wrong.
        QVERIFY2(box.contains("«" + code + "»"), qPrintable(box));
        verifyBothKept(box);
    }

    // A value that its field's type does not allow, or that its column would hold changed,
    // refuses the load: the record, the field and the text are named, and the directory keeps
    // its rows. The second of three records is damaged, byte by byte where our writer would
    // not write it.
    void valueThatDoesNotFitItsFieldRefusesTheLoad_data() {
        QTest::addColumn<bool>("lpu");
        QTest::addColumn<QString>("field");
        // The raw content put into the field. It has to be exactly as wide as the field, which is
        // why short values have leading blanks.
        QTest::addColumn<QByteArray>("bytes");
        // The form in which the message shows the value: blanks around it are dropped, and a zero
        // byte, which would be invisible, appears as U+0000.
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("column");
        QTest::newRow("LPU: code of asterisks") << true << "NPP" << QByteArray("****") << "****"
                                                << "NPP";
        QTest::newRow("LPU: code behind an asterisk")
            << true << "NPP" << QByteArray(" *12") << "*12"
            << "NPP";
        QTest::newRow("LPU: code of zero bytes")
            << true << "NPP" << QByteArray(4, '\0') << "U+0000U+0000U+0000U+0000"
            << "NPP";
        // Dates stand in the file as year, month and day without separators, so this one reads as
        // month 13, day 40.
        QTest::newRow("LPU: month 13") << true << "D_BEG" << QByteArray("20261340") << "20261340"
                                       << "D_BEG";
        QTest::newRow("LPU: letters for a date")
            << true << "D_END" << QByteArray("abcdefgh") << "abcdefgh"
            << "D_END";
        // All characters are digits and the month exists, but February has no day 30. The check
        // therefore has to go by the calendar and not by the form alone.
        QTest::newRow("LPU: 30 February") << true << "DTZAP" << QByteArray("20260230") << "20260230"
                                          << "DTZAP";
        QTest::newRow("LPU: date with points")
            << true << "DUVED" << QByteArray("1.1.2026") << "1.1.2026"
            << "DUVED";
        // The value is a proper number, but a whole-number column would have to round it. It is
        // refused rather than stored changed.
        QTest::newRow("LPU: fraction for beds") << true << "NUM_BEDS" << QByteArray(" 2.5") << "2.5"
                                                << "NUM_BEDS";
        // The field of the file and the column of the table differ in name here: NPP goes into
        // SMO_ID.
        QTest::newRow("SMO: code of asterisks") << false << "NPP" << QByteArray("****") << "****"
                                                << "SMO_ID";
        QTest::newRow("SMO: code of zero bytes")
            << false << "NPP" << QByteArray(4, '\0') << "U+0000U+0000U+0000U+0000"
            << "SMO_ID";
        QTest::newRow("SMO: fraction of a population sign")
            << false << "PRIZN_POP" << QByteArray(" 1.5") << "1.5"
            << "PRIZN_POP";
        QTest::newRow("SMO: a logical of another letter")
            << false << "PRIZN_OLD" << QByteArray("X") << "X"
            << "PRIZN_OLD";
    }
    void valueThatDoesNotFitItsFieldRefusesTheLoad() {
        QFETCH(bool, lpu);
        QFETCH(QString, field);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, shown);
        QFETCH(QString, column);
        addPreviousRowsOfBoth();
        if (QTest::currentTestFailed()) {
            return;
        }
        const QString path = f->folder.file(lpu ? "lpu.dbf" : "smo.dbf");
        if (lpu) {
            DbfTable table;
            table.setOemTranslate(true);
            table.create(path, LpuDirectoryFileFields());
            for (int npp : {1001, 1002, 1003}) {
                AppendLpuDirectoryRecord(table, npp, 0, "Больница " + QString::number(npp));
            }
        } else {
            QList<DbfTable::FieldDef> fields = SmoDirectoryFileFields();
            fields[3].width = 4; // PRIZN_POP wide enough for "1.5"
            writeSmo({{"1", "Первая", "False", "1", ""},
                      {"2", "Вторая", "True", "2", ""},
                      {"3", "Третья", "False", "1", ""}},
                     fields);
        }
        // Records are counted from 0 here and from 1 in the outcome, so index 1 is reported as
        // record 2. The good records on both sides must not be stored.
        QVERIFY(PatchDbfField(path, 1, field, bytes));
        const DirectoryLoadOutcome outcome =
            LoadDirectoryFile(path, lpu ? LpuDirectoryLoad() : SmoDirectoryLoad(), place());
        QCOMPARE(outcome.result, DirectoryLoadResult::Failed);
        QCOMPARE(outcome.record, 2);
        QCOMPARE(f->folder.ui().messages.size(), 1);
        const QString box = f->folder.ui().texts().first();
        QVERIFY2(box.startsWith(QString(lpu ? "Справочник ЛПУ" : "Справочник СМО") +
                                " не загружен: запись #2 файла " + path),
                 qPrintable(box));
        QVERIFY2(box.contains("поле " + field), qPrintable(box));
        QVERIFY2(box.contains("«" + shown + "»"), qPrintable(box));
        // A bad code in NPP may be reported without the table's column. For every other field the
        // column has to be named too.
        QVERIFY2(box.contains("(столбец " + column + ")") || field == "NPP", qPrintable(box));
        verifyBothKept(box);
    }

    // A header that does not account for the file refuses it as damaged before anything is
    // touched: a count of 0 over eight records would empty the directory.
    void headerThatDoesNotMatchTheFileRefusesIt_data() {
        QTest::addColumn<int>("countByte"); // the low byte of the record count, -1: as written
        QTest::addColumn<QByteArray>("appended");
        QTest::newRow("no records counted over eight") << 0 << QByteArray();
        QTest::newRow("five records counted over eight") << 5 << QByteArray();
        QTest::newRow("a record the header does not count")
            << -1 << QByteArray(" 9").leftJustified(62, ' ');
    }
    void headerThatDoesNotMatchTheFileRefusesIt() {
        QFETCH(int, countByte);
        QFETCH(QByteArray, appended);
        addPreviousRows();
        if (QTest::currentTestFailed()) {
            return;
        }
        WriteSampleSmoDirectory(f->folder.path());
        const QString path = f->folder.file("smo.dbf");
        QByteArray bytes = FileBytes(path);
        QCOMPARE(int(uchar(bytes[4])), 8);
        if (countByte >= 0) {
            bytes[4] = char(countByte);
        }
        if (!appended.isEmpty()) {
            QCOMPARE(bytes.back(), '\x1a');
            bytes.insert(bytes.size() - 1, appended);
        }
        QVERIFY(WriteFileBytes(path, bytes));
        const DirectoryLoadOutcome outcome = load(path);
        QCOMPARE(outcome.result, DirectoryLoadResult::Refused);
        QCOMPARE(f->folder.ui().messages.size(), 1);
        const QString box = f->folder.ui().texts().first();
        QVERIFY2(box.startsWith("Справочник СМО не загружен: Файл " +
                                QDir::toNativeSeparators(path) + " поврежден"),
                 qPrintable(box));
        QCOMPARE(smoRows(), previous);
        verifyRestored();
    }

    // Letters of code page 866 all come through; a symbol Windows-1251 lacks is stored as
    // "?" and the log of the load counts the values changed so.
    void symbolsOutsideTheCodePageAreCounted() {
        const QString path = writeSmo({{"1", "Компания │ ─ №1", "False", "1", ""},
                                       {"2", "Ёлка ┼", "False", "1", ""},
                                       {"3", "Обычная \"кавычки\" нет", "False", "1", ""}});
        QCOMPARE(load(path).result, DirectoryLoadResult::Loaded);
        QCOMPARE(f->column("select name from smo where smo_id > 0 order by smo_id"),
                 (QStringList{"Компания ? ? №1", "Ёлка ?", "Обычная \"кавычки\" нет"}));
        QCOMPARE(f->column("select count(*) from smo where name containing ascii_char(26)"),
                 QStringList{"0"});
        QCOMPARE(f->folder.logTexts("tabelix.log").last(),
                 "Справочник СМО успешно загружен. Количество загруженных записей : 3. Значения, "
                 "в которых символы, отсутствующие в кодовой странице Windows-1251, записаны "
                 "как «?»: 2");
    }

    void fileCutDuringTheLoadRollsEverythingBack() {
        addPreviousRows();
        if (QTest::currentTestFailed()) {
            return;
        }
        QList<SmoRecord> records;
        for (int i = 1; i <= 300; ++i) {
            records << SmoRecord{QString::number(i), "Компания", "False", "1", ""};
        }
        const QString path = writeSmo(records);
        // Has to be arranged before the load starts: the file is cut once the gauge shows, while
        // records are still being read.
        f->cutWhenGaugeShows(path);
        const DirectoryLoadOutcome outcome = load(path);
        QCOMPARE(outcome.result, DirectoryLoadResult::Failed);
        // The exact record depends on how much had been read when the file was cut, so only a
        // number after the first is demanded. The box below is compared with the number the
        // outcome gives.
        QVERIFY(outcome.record > 1);
        QCOMPARE(smoRows(), previous);
        QCOMPARE(f->committedCount("smo"), 2);
        QCOMPARE(f->folder.ui().messages.size(), 1);
        QVERIFY(f->folder.ui().texts().first().startsWith("Справочник СМО не загружен: запись #" +
                                                          QString::number(outcome.record)));
        verifyRestored();
    }

    void workPendingBeforeTheLoadIsNotUndoneByItsFailure() {
        // This insert is still pending in the transaction when the load begins, unlike the other
        // inserts of these tests.
        QVERIFY_SQL(
            *f, ExecuteSql(f->IBDB, "insert into smo (smo_id, name) values (8, 'Чужая')", false));
        const QString path =
            writeSmo({{"70000", "Большая", "False", "1", ""}}, {{"NPP", 'N', 6, 0},
                                                                {"NAME", 'C', 50, 0},
                                                                {"PRIZN_OLD", 'L', 1, 0},
                                                                {"PRIZN_POP", 'N', 2, 0},
                                                                {"SMO_ASSIGN", 'N', 4, 0}});
        QCOMPARE(load(path).result, DirectoryLoadResult::Failed);
        // The rollback of the failed load may undo only what the load itself did. Row 8 must be
        // found as committed, so the earlier work has to be settled before the table is emptied.
        QCOMPARE(f->committedCount("smo where smo_id = 8"), 1);
    }

    void otherTablesByTheirOwnRules() {
        // An integer transfer stores an empty value as 0; dates and numerics go as text.
        QVERIFY_SQL(*f, ExecuteSql(f->IBDB,
                                   "create table t_load (code integer, name varchar(10), "
                                   "given_on date, amount numeric(6,2), flag varchar(2))",
                                   true));
        const QString path = f->folder.file("other.DBF");
        {
            DbfTable table;
            table.setOemTranslate(true);
            table.create(path, {{"CODE", 'N', 5, 0},
                                {"NAME", 'C', 20, 0},
                                {"GIVEN_ON", 'D', 8, 0},
                                {"AMOUNT", 'N', 8, 2},
                                {"FLAG", 'L', 1, 0}});
            // The first record lacks its code and the second lacks everything except its code and
            // flag, so each kind of transfer meets both a filled and an empty value.
            const QList<QStringList> records{
                {"", "Пятнадцать знаков", "15.03.2013", "12.50", "True"},
                {"4", "", "", "", "False"}};
            for (const QStringList& r : records) {
                table.append();
                table.setFieldValue("CODE", r[0]);
                table.setFieldValue("NAME", r[1]);
                table.setFieldValue("GIVEN_ON", r[2]);
                table.setFieldValue("AMOUNT", r[3]);
                table.setFieldValue("FLAG", r[4]);
                table.post();
            }
        }
        DirectoryLoad other;
        other.table = "T_LOAD";
        // The first pair is written in two letter cases on purpose of the check: a column and its
        // field have to be found whatever the case of their names.
        other.fields = {{"code", "CODE", DirectoryTransfer::Integer},
                        {"NAME", "NAME", DirectoryTransfer::Text},
                        {"GIVEN_ON", "GIVEN_ON", DirectoryTransfer::Text},
                        {"AMOUNT", "AMOUNT", DirectoryTransfer::Text},
                        {"FLAG", "FLAG", DirectoryTransfer::Text}};
        other.texts.loadedLog = "Загружено: ";
        other.texts.loadedMessage = "Готово";
        other.texts.notLoaded = "Не загружено";
        const DirectoryLoadOutcome outcome = LoadDirectoryFile(path, other, place());
        QCOMPARE(outcome.result, DirectoryLoadResult::Loaded);
        QCOMPARE(outcome.count, 2);
        // The missing code is stored as 0, while the empty name, date and amount become null. The
        // name is cut to the 10 characters of its column, and the date 15.03.2013 arrives as
        // 2013-03-15.
        QCOMPARE(
            f->column("select code || '|' || coalesce(name, 'null') || '|' || "
                      "coalesce(given_on, 'null') || '|' || coalesce(amount, 'null') || '|' || "
                      "flag from t_load order by code"),
            (QStringList{"0|Пятнадцать|2013-03-15|12.50|Tr", "4|null|null|null|Fa"}));
        QCOMPARE(f->folder.ui().texts(), QStringList{"Готово"});
    }

    void secondLoadWhileOneRunsDoesNothing() {
        QList<SmoRecord> records;
        for (int i = 1; i <= 20; ++i) {
            records << SmoRecord{QString::number(i), "Компания", "False", "1", ""};
        }
        const QString path = writeSmo(records);
        const QString other =
            writeSmo({{"99", "Другая", "False", "1", ""}}, SmoDirectoryFileFields(), "other.dbf");
        QList<DirectoryLoadResult> inner;
        QTimer timer;
        timer.setInterval(0);
        connect(&timer, &QTimer::timeout, [&] {
            if (DirectoryLoadRunning() && inner.isEmpty()) {
                inner << LoadDirectoryFile(other, SmoDirectoryLoad(), place()).result;
                f->folder.ui().fileNames << other;
                inner << LoadDirectory(SmoDirectoryLoad(), place()).result;
            }
        });
        timer.start();
        QCOMPARE(load(path).result, DirectoryLoadResult::Loaded);
        QCOMPARE(inner, (QList<DirectoryLoadResult>{DirectoryLoadResult::Cancelled,
                                                    DirectoryLoadResult::Cancelled}));
        QCOMPARE(f->committedCount("smo"), 21); // and the fund's
        QCOMPARE(f->committedCount("smo where smo_id = 99"), 0);
    }

    void fileDialogTakesDbfInAnyLetterCase() {
        // The filter keeps the description the user knows and matches .dbf, .DBF, .Dbf ...
        const QString filter = QtFileFilter(DirectoryFileFilter());
        QVERIFY(filter.startsWith("Файлы dBase (*.dbf)"));
        // The description has brackets of its own, so the patterns start behind the last opening
        // bracket. The closing bracket at the end is chopped off.
        const QString patterns = filter.mid(filter.lastIndexOf('(') + 1).chopped(1);
        for (const char* name : {"smo.dbf", "SMO.DBF", "Smo.Dbf", "lpu.dBf"}) {
            QVERIFY2(QDir::match(patterns, name), qPrintable(name));
        }
        QVERIFY(!QDir::match(patterns, "smo.dbt"));
        // Cancelling the dialog does nothing.
        QCOMPARE(LoadDirectory(SmoDirectoryLoad(), place()).result, DirectoryLoadResult::Cancelled);
        // The fund's row is still there, so the table was not emptied before a file had been
        // chosen.
        QCOMPARE(f->committedCount("smo"), 1);
        QVERIFY(f->folder.ui().messages.isEmpty());
    }

    // The file dialog opens where the sample files are, then where the user last took a
    // directory file from.
    void fileDialogOpensWhereTheLastFileCameFrom() {
        // Both folders have to exist beforehand, because the dialog is expected to open only in a
        // folder that is there.
        QVERIFY(QDir(f->folder.path()).mkpath("samples"));
        QVERIFY(QDir(f->folder.path()).mkpath("from the fund"));
        LoadDirectory(SmoDirectoryLoad(), place()); // cancelled
        // The list records the starting folder of every dialog. A single entry here shows that the
        // cancelled dialog was opened, and opened once.
        QCOMPARE(f->folder.ui().fileDialogFolders, QStringList{f->folder.file("samples")});
        WriteSampleSmoDirectory(f->folder.file("from the fund"));
        f->folder.ui().fileNames << f->folder.file("from the fund/smo.dbf");
        QCOMPARE(LoadDirectory(SmoDirectoryLoad(), place()).result, DirectoryLoadResult::Loaded);
        // No file name is queued for this call, so it is cancelled. It only serves to show where
        // the dialog starts after a successful load.
        LoadDirectory(SmoDirectoryLoad(), place());
        QCOMPARE(f->folder.ui().fileDialogFolders.last(), f->folder.file("from the fund"));
        // With the remembered folder deleted, the next dialog has to fall back to the folder of
        // the samples.
        QVERIFY(QDir(f->folder.file("from the fund")).removeRecursively());
        LoadDirectory(SmoDirectoryLoad(), place());
        QCOMPARE(f->folder.ui().fileDialogFolders.last(), f->folder.file("samples"));
    }

    void sampleFileIsTheFundsForm() {
        WriteSampleSmoDirectory(f->folder.path());
        const QString path = f->folder.file("smo.dbf");
        QFile raw(path);
        QVERIFY(raw.open(QIODevice::ReadOnly));
        const QByteArray bytes = raw.readAll();
        QCOMPARE(quint8(bytes[29]), quint8(0x26)); // marked as code page 866
        QStringEncoder ibm866("IBM866");
        const QByteArray name = ibm866.encode(QString("Надежда-Здоровье"));
        QVERIFY(bytes.contains(name));
        const DirectoryLoadOutcome outcome = load(path);
        QCOMPARE(outcome.result, DirectoryLoadResult::Loaded);
        QVERIFY(outcome.count >= 5);
        // the fund's own entry is in the file and is skipped: the row is the load's own
        QCOMPARE(f->column("select name from smo where smo_id = 0"), QStringList{"ТРВТКУ"});
        const QStringList offered = f->column(
            "select name from smo where smo_assign is null and prizn_old = 'Fa' order by name");
        QVERIFY(offered.size() >= 3);
        QVERIFY(offered.contains("ЗАО СК \"Надежда-Здоровье\""));
        QVERIFY(f->column("select name from smo where prizn_old = 'Tr'").size() == 1);
        QVERIFY(f->column("select name from smo where smo_assign is not null").size() == 1);
    }
};

QTEST_MAIN(TestDirectoryLoad)
#include "test_directoryload.moc"
