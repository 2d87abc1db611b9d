// The fund's files taken in one step: each told by its fields, templates as a pair, the
// directories as their windows load them, archives unpacked only into a private folder.

#include "Clock_unit.h"
#include "DataModuleFixture.h"
#include "DbfTable.h"
#include "FundFiles_unit.h"
#include "SampleDirectories.h"
#include "SampleTemplates.h"
#include "TestFiles.h"
#include "dm_unit.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <memory>
#include <sys/stat.h>
#include <zip.h>

namespace {

// One entry of a zip archive a test makes: its name, its bytes, and whether it is a link.
struct ZipEntry {
    QString name;
    QByteArray bytes;
    bool link = false;
};

bool WriteZip(const QString& path, const QList<ZipEntry>& entries) {
    int error = 0;
    zip_t* archive =
        zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) {
        return false;
    }
    // the bytes stay alive until the archive is written
    QList<QByteArray> kept;
    for (const ZipEntry& entry : entries) {
        kept << entry.bytes;
        zip_source_t* source = zip_source_buffer(archive, kept.last().constData(),
                                                 zip_uint64_t(kept.last().size()), 0);
        const zip_int64_t index = source ? zip_file_add(archive, entry.name.toUtf8().constData(),
                                                        source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE)
                                         : -1;
        if (index < 0) {
            zip_source_free(source);
            zip_discard(archive);
            return false;
        }
        const zip_uint32_t mode = (entry.link ? S_IFLNK | 0777 : S_IFREG | 0644);
        zip_file_set_external_attributes(archive, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX,
                                         mode << 16);
    }
    return zip_close(archive) == 0;
}

quint32 Crc32(const QByteArray& bytes) {
    quint32 crc = 0xFFFFFFFF;
    for (const char c : bytes) {
        crc ^= uchar(c);
        for (int k = 0; k < 8; ++k) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

void Put(QByteArray& bytes, quint32 value, int size) {
    for (int k = 0; k < size; ++k) {
        bytes += char((value >> (8 * k)) & 0xFF);
    }
}

// A block of a RAR 4 archive: the low half of the CRC-32 of the rest, then the rest.
QByteArray RarBlock(const QByteArray& body) {
    QByteArray block;
    Put(block, Crc32(body) & 0xFFFF, 2);
    return block + body;
}

// A RAR 4 archive of files stored unpacked, as "rar a -m0" writes them on Unix.
QByteArray StoredRar(const QList<ZipEntry>& entries) {
    QByteArray archive("Rar!\x1A\x07\x00", 7);
    QByteArray main(1, char(0x73));
    Put(main, 0, 2);  // flags
    Put(main, 13, 2); // header size
    Put(main, 0, 6);  // reserved
    archive += RarBlock(main);
    for (const ZipEntry& entry : entries) {
        const QByteArray name = entry.name.toUtf8();
        QByteArray header(1, char(0x74));
        Put(header, 0x8000, 2); // a long block: data follows
        Put(header, quint32(32 + name.size()), 2);
        Put(header, quint32(entry.bytes.size()), 4); // packed
        Put(header, quint32(entry.bytes.size()), 4); // unpacked
        Put(header, 3, 1);                           // Unix
        Put(header, Crc32(entry.bytes), 4);
        Put(header, 0x5A8C0000, 4); // a DOS date and time
        Put(header, 29, 1);         // version to unpack
        Put(header, 0x30, 1);       // stored
        Put(header, quint32(name.size()), 2);
        Put(header, S_IFREG | 0644, 4);
        archive += RarBlock(header + name) + entry.bytes;
    }
    QByteArray end(1, char(0x7B));
    Put(end, 0x4000, 2);
    Put(end, 7, 2);
    return archive + RarBlock(end);
}

} // namespace

Q_DECLARE_METATYPE(DbfTable::FieldDef)

class TestFundFiles : public QObject {
    Q_OBJECT

    std::unique_ptr<DataModuleFixture> f;

    // The folder the fund's files come in, outside the program folder.
    QString fund(const QString& name = QString()) const {
        return f->folder.file("fund") + (name.isEmpty() ? QString() : "/" + name);
    }
    QString archived(const QString& name) const {
        return f->folder.file("arh/in/" + Today().toString("yyyy/MM/dd") + "/" + name);
    }
    QStringList archivedNames() const {
        return QDir(f->folder.file("arh/in/" + Today().toString("yyyy/MM/dd")))
            .entryList(QDir::Files, QDir::Name);
    }
    QString unknownFile() const {
        const QString path = fund("prices.dbf");
        Write866Dbf(path, {{"CODE", 'N', 4, 0}, {"PRICE", 'N', 10, 2}}, {{"1", "10.50"}});
        return path;
    }
    // The one box of the step, its text.
    QString box() const {
        if (f->folder.ui().messages.size() != 1) {
            return "boxes: " + f->folder.ui().texts().join(" | ");
        }
        return f->folder.ui().messages[0].text;
    }
    void receive(const QStringList& paths) {
        f->folder.ui().fileSelections << paths;
        ReceiveFundFiles(f->window.get(), f->StatusBar2);
    }
    // Rows standing in each table before the step, that a refusal must leave.
    void storeEarlierRows() {
        f->exec("insert into rp_trep (trep_id, name) values (1, 'прежний')");
        f->exec("insert into rp_tcell (trep_id, r, c, d) values (1, 1, 1, 'прежняя')");
        f->exec("insert into smo (smo_id, name, prizn_old, prizn_pop) values (3, 'Прежняя', 'Fa', "
                "1)");
    }
    QStringList templateNames() { return f->stored("select name from rp_trep"); }
    QStringList smoNames() { return f->stored("select name from smo where smo_id > 0"); }

private slots:
    void init() {
        f = std::make_unique<DataModuleFixture>();
        QVERIFY_SQL(*f, f->startDataModule());
        QVERIFY(QDir().mkpath(fund()));
        QVERIFY(QDir().mkpath(f->folder.file("arh/in")));
        // the archives are unpacked below the test's own folder, so that what is left is seen
        QVERIFY(QDir().mkpath(f->folder.file("tmp")));
        qputenv("TMPDIR", QFile::encodeName(f->folder.file("tmp")));
        WriteSampleTemplates(fund());
        WriteSampleSmoDirectory(fund());
        WriteSampleLpuDirectory(fund());
    }
    void cleanup() {
        qunsetenv("TMPDIR");
        f.reset();
    }

    void batchOfEveryKindEndsInOneBox() {
        receive({fund("rp_trep.dbf"), fund("rp_tcell.dbf"), fund("smo.dbf"), fund("lpu.dbf"),
                 unknownFile()});
        const QString text = box();
        QVERIFY2(text.startsWith("Принято:\n"), qPrintable(text));
        QCOMPARE(f->folder.ui().messages[0].caption, QString("Ошибка!")); // one file was not
        for (const QString& line :
             QStringList{"rp_trep.dbf — шаблон отчетных форм (rp_trep): принят",
                         "rp_tcell.dbf — шаблон ячеек отчетных форм (rp_tcell): принят",
                         "smo.dbf — справочник СМО: загружено записей: ",
                         "lpu.dbf — справочник ЛПУ: загружено записей: ",
                         "Не принято:\nprices.dbf — неизвестный файл"}) {
            QVERIFY2(text.contains(line), qPrintable(line + "\nin\n" + text));
        }
        QVERIFY(!f->stored("select trep_id from rp_trep").isEmpty());
        QVERIFY(!f->stored("select d from rp_tcell").isEmpty());
        QVERIFY(!smoNames().isEmpty());
        QVERIFY(!f->stored("select name from lpu").isEmpty());
        // the fund's own row stays with the loaded companies
        QCOMPARE(f->stored("select name from smo where smo_id = 0"), QStringList{"ТРВТКУ"});
        QCOMPARE(archivedNames(),
                 (QStringList{"lpu.dbf", "rp_tcell.dbf", "rp_trep.dbf", "smo.dbf"}));
        QCOMPARE(FileBytes(archived("smo.dbf")), FileBytes(fund("smo.dbf")));
        QVERIFY(QFile::exists(fund("smo.dbf"))); // the picked files stay where they are
        QVERIFY(f->folder.logTexts("tabelix.log").join('\n').contains("prices.dbf — неизвестный"));
    }

    void templateHalfWithoutItsPairIsNotTaken_data() {
        QTest::addColumn<QString>("case_");
        QTest::newRow("versions alone") << "versions";
        QTest::newRow("cells alone") << "cells";
        QTest::newRow("cells refused") << "refused";
        QTest::newRow("two versions files") << "twice";
    }
    void templateHalfWithoutItsPairIsNotTaken() {
        QFETCH(QString, case_);
        storeEarlierRows();
        QStringList picked;
        QString expected;
        if (case_ == "versions") {
            picked = {fund("rp_trep.dbf")};
            expected = "rp_trep.dbf — шаблон отчетных форм (rp_trep): нет второго файла пары";
        } else if (case_ == "cells") {
            picked = {fund("rp_tcell.dbf")};
            expected = "rp_tcell.dbf — шаблон ячеек отчетных форм (rp_tcell): нет второго";
        } else if (case_ == "refused") {
            // a cells file whose value in a number field is no number
            const QString bad = fund("cells/rp_tcell.dbf");
            QVERIFY(QDir().mkpath(fund("cells")));
            Write866Dbf(bad,
                        {{"TREP_ID", 'N', 4, 0},
                         {"R", 'C', 2, 0},
                         {"C", 'N', 2, 0},
                         {"T", 'C', 10, 0},
                         {"D", 'C', 50, 0},
                         {"SEND", 'N', 1, 0},
                         {"DESCR", 'C', 50, 0}},
                        {{"1", "xx", "1", "", "строка", "1", ""}});
            picked = {fund("rp_trep.dbf"), bad};
            expected = "rp_trep.dbf — шаблон отчетных форм (rp_trep): Файл rp_tcell.dbf не принят";
        } else {
            QVERIFY(QDir().mkpath(fund("again")));
            QVERIFY(QFile::copy(fund("rp_trep.dbf"), fund("again/rp_trep.dbf")));
            picked = {fund("rp_trep.dbf"), fund("again/rp_trep.dbf"), fund("rp_tcell.dbf")};
            // the two of one name told apart by their folders
            expected =
                fund("again/rp_trep.dbf") + " — шаблон отчетных форм (rp_trep): выбрано несколько";
        }
        receive(picked);
        const QString text = box();
        QVERIFY2(text.startsWith("Не принято:\n"), qPrintable(text)); // nothing taken
        QVERIFY2(text.contains(expected), qPrintable(text));
        QCOMPARE(templateNames(), QStringList{"прежний"});
        QCOMPARE(f->stored("select d from rp_tcell"), QStringList{"прежняя"});
        QCOMPARE(archivedNames(), QStringList());
    }

    void zipHoldingAPairIsTaken() {
        QVERIFY(WriteZip(fund("templates.ZIP"),
                         {{"fund/rp_trep.dbf", FileBytes(fund("rp_trep.dbf"))},
                          {"fund/rp_tcell.dbf", FileBytes(fund("rp_tcell.dbf"))}}));
        receive({fund("templates.ZIP")});
        const QString text = box();
        QVERIFY2(text.contains("templates.ZIP: fund/rp_trep.dbf — шаблон отчетных форм (rp_trep): "
                               "принят"),
                 qPrintable(text));
        QVERIFY2(!text.contains("Не принято"), qPrintable(text));
        QCOMPARE(f->folder.ui().messages[0].caption, QString("Сообщение"));
        QVERIFY(!templateNames().isEmpty());
        QCOMPARE(archivedNames(), (QStringList{"rp_tcell.dbf", "rp_trep.dbf"}));
        QCOMPARE(FileBytes(archived("rp_tcell.dbf")), FileBytes(fund("rp_tcell.dbf")));
        // the unpacked files went with their temporary folder
        QCOMPARE(QDir(f->folder.file("tmp")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList());
    }

    void zipEntryLeadingOutsideWritesNothingThere_data() {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("outside"); // where a path taken from the name would write
        QTest::addColumn<bool>("link");
        QTest::newRow("parent") << "../smo.dbf"
                                << "tmp/smo.dbf" << false;
        QTest::newRow("parents") << "a/../../../../smo.dbf"
                                 << "smo.dbf" << false;
        QTest::newRow("backslashes") << "..\\..\\smo.dbf"
                                     << "tmp/smo.dbf" << false;
        QTest::newRow("absolute") << "ABSOLUTE/smo.dbf"
                                  << "abs/smo.dbf" << false;
        QTest::newRow("link") << "smo.dbf"
                              << "outside.dbf" << true;
    }
    void zipEntryLeadingOutsideWritesNothingThere() {
        QFETCH(QString, entry);
        QFETCH(QString, outside);
        QFETCH(bool, link);
        storeEarlierRows();
        QVERIFY(QDir().mkpath(f->folder.file("abs")));
        entry.replace("ABSOLUTE", f->folder.file("abs"));
        const QString outsidePath = f->folder.file(outside);
        QFile::remove(outsidePath);
        const QByteArray bytes = link ? outsidePath.toUtf8() : FileBytes(fund("smo.dbf"));
        QVERIFY(WriteZip(fund("smo.zip"), {{entry, bytes, link}}));
        receive({fund("smo.zip")});
        const QString text = box();
        QVERIFY2(text.startsWith("Не принято:\nsmo.zip: " + entry + ": имя в архиве") ||
                     text.startsWith("Не принято:\nsmo.zip: " + entry + ": в архиве не файл"),
                 qPrintable(text));
        QVERIFY(!QFile::exists(outsidePath));
        QVERIFY(!QFileInfo(outsidePath).isSymLink());
        QCOMPARE(smoNames(), QStringList{"Прежняя"});
        QCOMPARE(archivedNames(), QStringList());
        QCOMPARE(QDir(f->folder.file("tmp")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList());
    }

    // bsdtar, which the tests' set-up installs, unpacks rar archives; without it a rar is
    // refused with what to install.
    void rarArchiveIsUnpackedByBsdtarOrRefused_data() {
        QTest::addColumn<QString>("entry");
        QTest::newRow("the SMO directory") << "fund/smo.dbf";
        QTest::newRow("a name leading outside") << "../../../../smo.dbf";
    }
    void rarArchiveIsUnpackedByBsdtarOrRefused() {
        QFETCH(QString, entry);
        storeEarlierRows();
        QVERIFY(WriteFileBytes(fund("smo.rar"), StoredRar({{entry, FileBytes(fund("smo.dbf"))}})));
        receive({fund("smo.rar")});
        const QString text = box();
        QVERIFY(!QFile::exists(f->folder.file("smo.dbf")));
        QVERIFY(!QFile::exists(f->folder.file("tmp/smo.dbf")));
        QCOMPARE(QDir(f->folder.file("tmp")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList());
        if (!QFileInfo(QStringLiteral("/usr/bin/bsdtar")).isExecutable()) {
            QVERIFY2(text.startsWith("Не принято:\nsmo.rar: нет программы для распаковки "
                                     "архивов rar: установите пакет libarchive-tools"),
                     qPrintable(text));
            return;
        }
        if (entry.startsWith("..")) {
            QVERIFY2(text.startsWith("Не принято:\nsmo.rar: архив не распакован"),
                     qPrintable(text));
            QCOMPARE(smoNames(), QStringList{"Прежняя"});
            QCOMPARE(archivedNames(), QStringList());
            return;
        }
        QVERIFY2(text.startsWith("Принято:\nsmo.rar: fund/smo.dbf — справочник СМО: загружено "
                                 "записей: "),
                 qPrintable(text));
        QVERIFY(!smoNames().contains("Прежняя"));
        QCOMPARE(archivedNames(), QStringList{"smo.dbf"});
    }

    void refusedDirectoryFileLeavesTheDirectory_data() {
        QTest::addColumn<QString>("case_");
        QTest::newRow("a code that is no number") << "code";
        QTest::newRow("two files of the directory") << "twice";
    }
    void refusedDirectoryFileLeavesTheDirectory() {
        QFETCH(QString, case_);
        storeEarlierRows();
        QStringList picked;
        QString expected;
        if (case_ == "code") {
            const QString bad = fund("bad/smo.dbf");
            QVERIFY(QDir().mkpath(fund("bad")));
            QList<DbfTable::FieldDef> fields = SmoDirectoryFileFields();
            fields[0].type = 'C'; // as another program may write the code
            Write866Dbf(bad, fields,
                        {{"5", "Новая", "False", "1", ""}, {"x", "Ошибочная", "False", "1", ""}});
            picked = {bad};
            expected = "smo.dbf — справочник СМО: Справочник СМО не загружен: запись #2";
        } else {
            QVERIFY(QDir().mkpath(fund("again")));
            QVERIFY(QFile::copy(fund("smo.dbf"), fund("again/smo.dbf")));
            picked = {fund("smo.dbf"), fund("again/smo.dbf")};
            expected = fund("smo.dbf") + " — справочник СМО: выбрано несколько файлов справочника";
        }
        receive(picked);
        const QString text = box();
        QVERIFY2(text.startsWith("Не принято:\n" + expected), qPrintable(text));
        if (case_ == "code") {
            QVERIFY2(text.endsWith("Справочник остался прежним."), qPrintable(text));
        }
        QCOMPARE(smoNames(), QStringList{"Прежняя"});
        QCOMPARE(f->stored("select name from smo where smo_id = 0"), QStringList{"ТРВТКУ"});
        QCOMPARE(archivedNames(), QStringList());
    }

    void filesAreToldByTheirFields_data() {
        QTest::addColumn<QList<DbfTable::FieldDef>>("fields");
        QTest::addColumn<int>("kind");
        QTest::newRow("versions") << QList<DbfTable::FieldDef>{{"trep_id", 'N', 4, 0},
                                                               {"TROWS", 'N', 3, 0},
                                                               {"TCOLS", 'N', 3, 0}}
                                  << int(FundFileKind::TemplateVersions);
        QTest::newRow("cells") << QList<DbfTable::FieldDef>{{"TREP_ID", 'N', 4, 0},
                                                            {"R", 'N', 2, 0},
                                                            {"C", 'N', 2, 0},
                                                            {"SEND", 'N', 1, 0}}
                               << int(FundFileKind::TemplateCells);
        QTest::newRow("smo") << QList<DbfTable::FieldDef>{{"NPP", 'N', 4, 0},
                                                          {"PRIZN_OLD", 'L', 1, 0}}
                             << int(FundFileKind::SmoDirectory);
        QTest::newRow("lpu") << QList<DbfTable::FieldDef>{{"NPP", 'N', 4, 0},
                                                          {"NPPPREV", 'N', 4, 0}}
                             << int(FundFileKind::LpuDirectory);
        QTest::newRow("both directories") << QList<DbfTable::FieldDef>{{"NPP", 'N', 4, 0},
                                                                       {"NPPPREV", 'N', 4, 0},
                                                                       {"PRIZN_OLD", 'L', 1, 0}}
                                          << int(FundFileKind::Unknown);
        QTest::newRow("other") << QList<DbfTable::FieldDef>{{"NPP", 'N', 4, 0}}
                               << int(FundFileKind::Unknown);
    }
    void filesAreToldByTheirFields() {
        QFETCH(QList<DbfTable::FieldDef>, fields);
        QFETCH(int, kind);
        const QString path = fund("told.dbf");
        Write866Dbf(path, fields, {});
        QCOMPARE(int(FundFileKindOf(path)), kind);
        QVERIFY(WriteFileBytes(fund("text.dbf"), "not a table"));
        QCOMPARE(FundFileKindOf(fund("text.dbf")), FundFileKind::Unknown);
    }
};

QTEST_MAIN(TestFundFiles)
#include "test_fundfiles.moc"
