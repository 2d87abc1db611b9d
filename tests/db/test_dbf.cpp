#include "DbfTable.h"
#include "FileSizeLimit.h"
#include "SampleTemplates.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <optional>

namespace {

// One field description as DbfBytes writes it. Name and width are not checked here: the name has
// to leave a zero byte before the type at offset 11, so ten characters at most, and width and
// decimals get one byte each.
struct RawField {
    const char* name;
    char type;
    int width;
    int decimals;
};

// A dBase III file put together byte by byte, so that the reader is checked against the
// format itself and not against our own writer. Every record starts with its deletion flag.
QByteArray DbfBytes(const QList<RawField>& fields, const QList<QByteArray>& records) {
    // Starts at 1 for the deletion flag that precedes the fields. The fields of PeopleBytes give 1
    // + 10 + 1 + 6 + 8 = 26.
    int recordLength = 1;
    for (const RawField& f : fields)
        recordLength += f.width;
    // A 32-byte file header, 32 bytes for each field and the 0x0D that ends the descriptions: four
    // fields give 32 + 128 + 1 = 161, the offset of the first record.
    const int headerLength = 32 + 32 * int(fields.size()) + 1;
    QByteArray head(32, '\0');
    head[0] = 0x03;
    // The year of the last update is stored as an offset from 1900; month and day follow in the
    // next two bytes.
    head[1] = char(113); // 2013
    head[2] = 5;
    head[3] = 17;
    const quint32 count = quint32(records.size());
    // The count is little-endian over bytes 4 to 7. A small count thus sits in byte 4 alone, which
    // the tests of damaged headers rely on when they change that byte.
    for (int i = 0; i < 4; ++i)
        head[4 + i] = char((count >> (8 * i)) & 0xFF);
    // Both lengths are 16-bit little-endian, low byte first: a header of 161 bytes becomes A1 00,
    // a record of 26 bytes becomes 1A 00.
    head[8] = char(headerLength & 0xFF);
    head[9] = char(headerLength >> 8);
    head[10] = char(recordLength & 0xFF);
    head[11] = char(recordLength >> 8);
    head[29] = 0x26; // DOS Russian
    for (const RawField& f : fields) {
        QByteArray descriptor(32, '\0');
        // Replaces exactly as many bytes as the name has, so the descriptor stays 32 bytes long
        // and the zeros left after the name end it.
        descriptor.replace(0, int(qstrlen(f.name)), f.name);
        descriptor[11] = f.type;
        descriptor[16] = char(f.width);
        descriptor[17] = char(f.decimals);
        head += descriptor;
    }
    head += char(0x0D);
    for (const QByteArray& record : records) {
        // A record of the wrong length would shift all that follow it and make a test fail for a
        // reason unrelated to the reader, so a mistake in a fixture stops the whole run at once.
        if (record.size() != recordLength)
            qFatal("fixture record of %d bytes, %d expected", int(record.size()), recordLength);
        head += record;
    }
    head += char(0x1A);
    return head;
}

// NAME C(10), FLAG L(1), AMOUNT N(6,2), BORN D(8); records 1 and 3 are marked deleted.
// The names are in code page 866: "Иванов", "  Ёлка".
QByteArray PeopleBytes() {
    const QList<RawField> fields = {
        {"NAME", 'C', 10, 0}, {"FLAG", 'L', 1, 0}, {"AMOUNT", 'N', 6, 2}, {"BORN", 'D', 8, 0}};
    // The first character of each record is its deletion flag, an asterisk for deleted and a blank
    // for live. The deleted records hold values that differ from the live ones, so reading one by
    // mistake shows in the compared text.
    return DbfBytes(fields, {
                                QByteArray("*Deleted   T  9.9919991231"),
                                QByteArray(" \x88\xa2\xa0\xad\xae\xa2    T  1.5020130105"),
                                QByteArray("*Gone      F  2.0020000101"),
                                QByteArray("   \xf0\xab\xaa\xa0    n              "),
                            });
}

// The text of the DbfError that opening `path` throws; none when the file opens.
std::optional<QString> OpenError(DbfTable& table, const QString& path) {
    try {
        table.open(path);
    } catch (const DbfError& e) {
        return e.text();
    }
    return std::nullopt;
}

// Moves to the live record with the given physical number.
bool GoTo(DbfTable& table, int recNo) {
    for (table.first(); !table.eof(); table.next()) {
        if (table.recNo() == recNo)
            return true;
    }
    return false;
}

} // namespace

class TestDbfTable : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

    QString file(const QString& name) const { return dir.filePath(name); }

private slots:
    void initTestCase() { QVERIFY(dir.isValid()); }

    // shapelib writes through a buffer and does not look at how its writes, flushes and close
    // went: a disk that fills up part-way must still come out as an error, at the latest when
    // the table is finished, never as a complete file.
    void aWriteThatFailsIsReported_data() {
        // A record takes 1 + 4 + 254 = 259 bytes after a header of 97. Eleven records end at byte
        // 2946, within the limit of 3072, and twelve end at 3205, so in the second row only the
        // last record crosses it. Forty records need 10457 bytes and cross it long before the end.
        // A change of the field widths or the limit needs new row values.
        QTest::addColumn<int>("records");
        QTest::newRow("far beyond the space left") << 40;
        QTest::newRow("the last record beyond it") << 12;
    }
    void aWriteThatFailsIsReported() {
        QFETCH(int, records);
        const QString path = file(QString("full%1.dbf").arg(records));
        QString error;
        {
            // The limit holds for this block only; the second half of the test needs it lifted to
            // write the same amount.
            FileSizeLimit full(3 * 1024);
            QVERIFY(full.active());
            try {
                // Declared inside the try, so that the table is destroyed, with the limit still
                // on, before the handler takes the text. The test accepts the error from any of
                // the calls below, since buffering decides which of them meets the limit.
                DbfTable table;
                table.create(path, {{"ID", 'N', 4, 0}, {"V", 'C', 254, 0}});
                for (int i = 0; i < records; ++i) {
                    table.append();
                    table.setFieldValue("ID", QString::number(i));
                    table.setFieldValue("V", "значение");
                    table.post();
                }
                table.finish();
            } catch (const DbfError& e) {
                error = e.text();
            }
        }
        // If nothing was thrown, the text is still empty and this check fails. The system's own
        // wording for EFBIG has to be in it, so an error raised for some other reason does not
        // pass.
        QVERIFY2(error.contains(QString::fromLocal8Bit(strerror(EFBIG))), qPrintable(error));
        QVERIFY2(error.contains(QDir::toNativeSeparators(path)), qPrintable(error));
        // the same table written without the limit finishes without a word
        DbfTable table;
        table.create(path, {{"ID", 'N', 4, 0}, {"V", 'C', 254, 0}});
        // V is left unset here. Records have a fixed length, so the file grows just as large as in
        // the limited run.
        for (int i = 0; i < records; ++i) {
            table.append();
            table.setFieldValue("ID", QString::number(i));
            table.post();
        }
        table.finish();
        table.open(path);
        QCOMPARE(table.recCount(), records);
    }

    // Rows pick one field of a live record of PeopleBytes and state both its text and its integer
    // form. Text, logicals, dates and empty numbers are expected as 0 when read as an integer.
    void readsTextFormsOfHandWrittenFile_data() {
        QTest::addColumn<bool>("oem");
        QTest::addColumn<int>("recNo");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("integer");

        QTest::newRow("character field read as 866") << true << 2 << "NAME"
                                                     << "Иванов" << 0LL;
        QTest::newRow("character field keeps leading blanks") << true << 4 << "NAME"
                                                              << "  Ёлка" << 0LL;
        // The six bytes 88 A2 A0 AD AE A2 are valid in Windows-1251 too, so the wrong setting
        // raises no error and simply gives other characters, among them a no-break space and a
        // soft hyphen.
        QTest::newRow("same bytes read as 1251 without OEM translation")
            << false << 2 << "NAME" << QString::fromUtf8("€ў\u00a0\u00ad®ў") << 0LL;
        QTest::newRow("logical T") << true << 2 << "FLAG"
                                   << "True" << 0LL;
        QTest::newRow("logical lower-case n") << true << 4 << "FLAG"
                                              << "False" << 0LL;
        // The text keeps the trailing zero as stored, while the integer form is rounded: 1.50
        // gives 2, where cutting off the decimals would give 1.
        QTest::newRow("number as written in the file") << true << 2 << "AMOUNT"
                                                       << "1.50" << 2LL;
        QTest::newRow("empty number") << true << 4 << "AMOUNT"
                                      << "" << 0LL;
        QTest::newRow("date") << true << 2 << "BORN"
                              << "05.01.2013" << 0LL;
        QTest::newRow("blank date") << true << 4 << "BORN"
                                    << "" << 0LL;
    }
    void readsTextFormsOfHandWrittenFile() {
        QFETCH(bool, oem);
        QFETCH(int, recNo);
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(qint64, integer);
        const QString path = file("people.dbf");
        QVERIFY(WriteFileBytes(path, PeopleBytes()));

        DbfTable table;
        // Set before open(), as in all tests here that depend on the code page.
        table.setOemTranslate(oem);
        table.open(path);
        QVERIFY(GoTo(table, recNo));
        QCOMPARE(table.fieldAsString(field), text);
        QCOMPARE(table.fieldAsInteger(field), integer);
    }

    void passesOverDeletedRecords() {
        const QString path = file("people.dbf");
        QVERIFY(WriteFileBytes(path, PeopleBytes()));
        DbfTable table;
        table.open(path);

        // The count takes in deleted records: four are counted although only two are visited
        // below.
        QCOMPARE(table.recCount(), 4);
        QList<int> visited;
        // Starts without first(), because open() already stands on the first live record, here
        // number 2 and not 1.
        for (; !table.eof(); table.next())
            visited << table.recNo();
        QCOMPARE(visited, QList<int>({2, 4}));
        // After the loop has reached the end, first() has to bring the table back, again past the
        // deleted record 1.
        table.first();
        QCOMPARE(table.recNo(), 2);
    }

    void readsLogicalCharacters_data() {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QString>("text");
        for (const char* c : {"T", "t", "Y", "y"})
            QTest::addRow("%s is true", c) << QByteArray(c) << "True";
        for (const char* c : {"F", "f", "N", "n"})
            QTest::addRow("%s is false", c) << QByteArray(c) << "False";
        // Unset is a third state with an empty text, kept apart from False. The question mark and
        // the blank both mean it.
        QTest::newRow("? is unset") << QByteArray("?") << "";
        QTest::newRow("blank is unset") << QByteArray(" ") << "";
    }
    void readsLogicalCharacters() {
        QFETCH(QByteArray, stored);
        QFETCH(QString, text);
        const QString path = file("flag.dbf");
        // The blank put before the stored character is the deletion flag of a live record.
        QVERIFY(WriteFileBytes(path, DbfBytes({{"FLAG", 'L', 1, 0}}, {" " + stored})));
        DbfTable table;
        table.open(path);
        QCOMPARE(table.fieldAsString("FLAG"), text);
    }

    void readsDates_data() {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QString>("text");
        QTest::newRow("last day of a year") << QByteArray("20131231") << "31.12.2013";
        QTest::newRow("zeros are an empty date") << QByteArray("00000000") << "";
        // fieldAsString is lenient and gives an empty text for a date that does not exist.
        // checkedValue refuses such a date, as its row for 30 February shows.
        QTest::newRow("impossible day is an empty date") << QByteArray("20130230") << "";
    }
    void readsDates() {
        QFETCH(QByteArray, stored);
        QFETCH(QString, text);
        const QString path = file("date.dbf");
        QVERIFY(WriteFileBytes(path, DbfBytes({{"DB", 'D', 8, 0}}, {" " + stored})));
        DbfTable table;
        table.open(path);
        QCOMPARE(table.fieldAsString("DB"), text);
    }

    // The checked reading takes a value only as its field's type allows it: a damaged number,
    // date or logical is refused with the field and the text, not read as empty or as 0.
    void checkedValueKeepsToTheFieldsType_data() {
        QTest::addColumn<char>("type");
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QString>("text");    // as read, when it is taken
        QTest::addColumn<QString>("refused"); // the text the refusal shows, when it is not
        // A null string, which marks the column that does not apply. It must not be replaced by an
        // empty one: an accepted row may expect an empty text, and the test chooses its branch by
        // whether the refused text is null.
        const QString none;
        QTest::newRow("number") << 'N' << QByteArray("  12") << "12" << none;
        QTest::newRow("number with a sign and decimals")
            << 'N' << QByteArray("-1.5") << "-1.5" << none;
        QTest::newRow("blank number is empty") << 'N' << QByteArray("    ") << "" << none;
        QTest::newRow("asterisks of a number that did not fit")
            << 'N' << QByteArray("****") << none << "****";
        // The refusal shows the text without its outer blanks, so the stored " *12" is expected as
        // "*12", and "1 2 " further down as "1 2" with its inner blank kept.
        QTest::newRow("asterisk before digits") << 'N' << QByteArray(" *12") << none << "*12";
        // Zero bytes are not taken for blanks in a number. They can't be seen in a message, so
        // each is spelled out as U+0000.
        QTest::newRow("zero bytes in a number")
            << 'N' << QByteArray(4, '\0') << none << "U+0000U+0000U+0000U+0000";
        QTest::newRow("blank inside a number") << 'N' << QByteArray("1 2 ") << none << "1 2";
        QTest::newRow("two signs") << 'N' << QByteArray("--12") << none << "--12";
        QTest::newRow("two points") << 'N' << QByteArray("1.2.") << none << "1.2.";
        QTest::newRow("a sign alone") << 'N' << QByteArray("   -") << none << "-";
        QTest::newRow("date") << 'D' << QByteArray("20260228") << "28.02.2026" << none;
        QTest::newRow("blank date is empty") << 'D' << QByteArray("        ") << "" << none;
        QTest::newRow("zeros are an empty date") << 'D' << QByteArray("00000000") << "" << none;
        QTest::newRow("month 13") << 'D' << QByteArray("20261340") << none << "20261340";
        QTest::newRow("letters for a date") << 'D' << QByteArray("abcdefgh") << none << "abcdefgh";
        QTest::newRow("30 February") << 'D' << QByteArray("20260230") << none << "20260230";
        QTest::newRow("date with points") << 'D' << QByteArray("1.1.2026") << none << "1.1.2026";
        QTest::newRow("logical") << 'L' << QByteArray("t") << "True" << none;
        QTest::newRow("unset logical") << 'L' << QByteArray("?") << "" << none;
        QTest::newRow("logical of another letter") << 'L' << QByteArray("X") << none << "X";
        // The explicit length of 4 keeps the zero byte that would otherwise end the literal. Both
        // the blank and the zero after the two letters are dropped on reading.
        QTest::newRow("character field as it reads")
            << 'C' << QByteArray("\x88\xa2 \0", 4) << "Ив" << none;
    }
    void checkedValueKeepsToTheFieldsType() {
        QFETCH(char, type);
        QFETCH(QByteArray, stored);
        QFETCH(QString, text);
        QFETCH(QString, refused);
        const QString path = file("checked.dbf");
        // The field is exactly as wide as the stored bytes, so each row controls the whole field
        // and DbfBytes accepts the record.
        const RawField field{"VALUE", type, int(stored.size()), type == 'N' ? 1 : 0};
        QVERIFY(WriteFileBytes(path, DbfBytes({field}, {" " + stored})));
        DbfTable table;
        table.setOemTranslate(true);
        table.open(path);
        const int index = table.fieldIndex("value");
        // Rows with a valid value end here; what follows runs for refused values only.
        if (refused.isNull()) {
            QCOMPARE(table.checkedValue(index), text);
            return;
        }
        try {
            const QString read = table.checkedValue(index);
            // Reached only when the value was accepted. QFAIL records the failure and returns from
            // the test.
            QFAIL(qPrintable("taken as «" + read + "»"));
        } catch (const DbfError& e) {
            // Only the beginning of the message is fixed: the field name as the file has it, then
            // the stored text. What was expected instead depends on the field type and is left
            // open.
            QVERIFY2(e.text().startsWith("в поле VALUE записано «" + refused + "», а не "),
                     qPrintable(e.text()));
        }
        // a code is refused the same way, not taken for 0
        if (type == 'N') {
            QVERIFY_THROWS_EXCEPTION(DbfError, table.fieldAsCode("VALUE"));
        }
    }

    // The values of Windows-1251 for a load: the letters of 866 translated, a symbol that
    // Windows-1251 lacks written as "?" and marked.
    void windows1251ValueTranslatesAndMarksWhatIsLost() {
        const QString path = file("letters.dbf");
        // "Ёж" and a box drawing line, in code page 866
        QVERIFY(WriteFileBytes(
            path, DbfBytes({{"NAME", 'C', 6, 0}}, {QByteArray(" \xf0\xa6 \xc4  ", 7)})));
        DbfTable table;
        table.setOemTranslate(true);
        table.open(path);
        // The caller supplies the buffer, and valueRoom tells how large it has to be for that
        // field. The result is measured by the returned length and not by a zero byte.
        QByteArray out(table.valueRoom(0), '\0');
        bool replaced = false;
        const int length = table.windows1251Value(0, out.data(), replaced);
        // The letters F0 A6 of code page 866 become A8 E6 in Windows-1251, and the line symbol C4
        // becomes a question mark. The two trailing blanks are dropped, which leaves 4 bytes. A
        // question mark could also be genuine text, so the loss is reported through the separate
        // flag.
        QCOMPARE(out.left(length), QByteArray("\xa8\xe6 ?"));
        QVERIFY(replaced);
    }

    void findsFieldsWithoutRegardToCase() {
        const QString path = file("people.dbf");
        QVERIFY(WriteFileBytes(path, PeopleBytes()));
        DbfTable table;
        // Opens by folder and table name rather than by one path. The error further down must
        // still show the two joined into the full path.
        table.setDatabaseName(dir.path());
        table.setTableName("people.dbf");
        table.setOemTranslate(true);
        table.open();

        QCOMPARE(table.fieldNames(), QStringList({"NAME", "FLAG", "AMOUNT", "BORN"}));
        QVERIFY(table.hasField("amount"));
        QCOMPARE(table.fieldType("Amount"), 'N');
        QCOMPARE(table.fieldAsString("name"), "Иванов");
        try {
            // A missing field is an error and not an empty value. The message has to name both the
            // file and the field as the caller wrote it.
            table.fieldAsString("SURNAME");
            QFAIL("a missing field was read");
        } catch (const DbfError& e) {
            QVERIFY2(e.text().contains(QDir::toNativeSeparators(path)), qPrintable(e.text()));
            QVERIFY2(e.text().contains("SURNAME"), qPrintable(e.text()));
        }
        QVERIFY_THROWS_EXCEPTION(DbfError, table.fieldType("SURNAME"));
    }

    void listsFieldsWithTheirTypes() {
        const QString path = file("kinds.dbf");
        QVERIFY(WriteFileBytes(path, DbfBytes({{"NAME", 'C', 10, 0},
                                               {"AMOUNT", 'N', 6, 2},
                                               {"FLAG", 'L', 1, 0},
                                               {"BORN", 'D', 8, 0},
                                               {"COUNT", 'I', 4, 0},
                                               {"NOTE", 'M', 10, 0}},
                                              {})));
        DbfTable table;
        table.open(path);
        QStringList described;
        for (const DbfTable::FieldDef& f : table.fields())
            described << QString("%1 %2 %3 %4")
                             .arg(f.name, QChar::fromLatin1(f.type))
                             .arg(f.width)
                             .arg(f.decimals);
        QCOMPARE(described, QStringList({"NAME C 10 0", "AMOUNT N 6 2", "FLAG L 1 0", "BORN D 8 0",
                                         "COUNT I 4 0", "NOTE M 10 0"}));
        QCOMPARE(table.fieldType("count"), 'I');
    }

    // Binary numbers, currency, date-times, memo block numbers: read as characters they
    // would be garbage, so such a field is not read at all.
    void refusesToReadFieldItDoesNotDecode_data() {
        QTest::addColumn<char>("type");
        QTest::addColumn<int>("width");
        QTest::newRow("integer I") << 'I' << 4;
        QTest::newRow("double B") << 'B' << 8;
        QTest::newRow("currency Y") << 'Y' << 8;
        QTest::newRow("date-time T") << 'T' << 8;
        QTest::newRow("memo M") << 'M' << 10;
        QTest::newRow("timestamp @") << '@' << 8;
        QTest::newRow("autoincrement +") << '+' << 4;
        QTest::newRow("general G") << 'G' << 10;
    }
    void refusesToReadFieldItDoesNotDecode() {
        QFETCH(char, type);
        QFETCH(int, width);
        const QString path = file("binary.dbf");
        // The value is filled with the digit 1 on purpose. A reader that ignored the type would
        // return a plausible number such as 1111 for a width of 4, and the test would notice.
        QVERIFY(WriteFileBytes(path, DbfBytes({{"ID", 'N', 3, 0}, {"VALUE", type, width, 0}},
                                              {"   7" + QByteArray(width, '1')})));
        DbfTable table;
        table.open(path);
        // One field that can't be decoded leaves the others of the same record readable.
        QCOMPARE(table.fieldAsString("ID"), "7");
        QVERIFY(!DbfTable::decodesType(type));
        try {
            table.fieldAsString("VALUE");
            QFAIL("the field was read");
        } catch (const DbfError& e) {
            QVERIFY2(e.text().contains("VALUE"), qPrintable(e.text()));
            QVERIFY2(e.text().contains(QString("тип %1").arg(QChar::fromLatin1(type))),
                     qPrintable(e.text()));
            QVERIFY2(e.text().contains(QDir::toNativeSeparators(path)), qPrintable(e.text()));
        }
        QVERIFY_THROWS_EXCEPTION(DbfError, table.fieldAsInteger("VALUE"));
        for (char decoded : {'C', 'N', 'F', 'D', 'L'})
            QVERIFY(DbfTable::decodesType(decoded));
    }

    // With two fields of one name there is no telling which one a name means.
    void refusesToReadNameTwoFieldsShare() {
        const QString path = file("twice.dbf");
        // The record is a blank flag, then "  1", "abcd" and "  2", so the two fields of one name
        // hold different values and picking either would be a silent guess.
        QVERIFY(WriteFileBytes(
            path, DbfBytes({{"CODE", 'N', 3, 0}, {"NAME", 'C', 4, 0}, {"code", 'N', 3, 0}},
                           {"   1abcd  2"})));
        DbfTable table;
        table.open(path);
        QCOMPARE(table.fieldNames(), QStringList({"CODE", "NAME", "code"}));
        // hasField still answers true for the shared name, so a true answer does not promise that
        // the field can be read.
        QVERIFY(table.hasField("Code"));
        QCOMPARE(table.fieldAsString("NAME"), "abcd");
        try {
            table.fieldAsString("Code");
            QFAIL("one of the two fields was read");
        } catch (const DbfError& e) {
            QVERIFY2(e.text().contains("Code"), qPrintable(e.text()));
            QVERIFY2(e.text().contains(QDir::toNativeSeparators(path)), qPrintable(e.text()));
        }
        QVERIFY_THROWS_EXCEPTION(DbfError, table.fieldType("CODE"));
    }

    void refusesToCreateNameTwice() {
        const QString path = file("created-twice.dbf");
        DbfTable table;
        // Names that differ only in case count as the same here too, even when the types differ.
        // After the refusal neither an open table nor a file may be left behind.
        QVERIFY_THROWS_EXCEPTION(DbfError,
                                 table.create(path, {{"CODE", 'N', 3, 0}, {"Code", 'C', 3, 0}}));
        QVERIFY(!table.active());
        QVERIFY(!QFile::exists(path));
    }

    void refusesFileThatIsNoTable_data() {
        QTest::addColumn<QByteArray>("bytes");
        QByteArray truncated = PeopleBytes();
        // Takes 14 bytes off the 266, which leaves 252: the header still promises four whole
        // records, but the fourth has only 13 of its 26 bytes.
        truncated.chop(1 + 13); // the end-of-file mark and half of the last record
        QTest::newRow("records cut off") << truncated;
        QTest::newRow("text file") << QByteArray("TREP_ID;NAME\n1;Раздел I\n");
        QTest::newRow("empty file") << QByteArray();
        // The first 32 bytes alone still state a header length of 161, while the field
        // descriptions are gone.
        QTest::newRow("header only") << PeopleBytes().left(32);
    }

    // The header's record count, header length and record length must account for the
    // whole file: a reader that trusts a wrong one passes over records or reads garbage.
    void refusesHeaderThatDoesNotMatchTheFile_data() {
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray good = PeopleBytes();
        QByteArray none = good;
        none[4] = 0; // no records counted over four
        QTest::newRow("no records counted over four") << none;
        QByteArray three = good;
        three[4] = 3;
        QTest::newRow("three records counted over four") << three;
        QByteArray longer = good;
        longer[10] = char(longer[10] + 1);
        QTest::newRow("record length past the fields") << longer;
        QByteArray header = good;
        header[8] = char(header[8] + 32);
        QTest::newRow("header length past the field descriptions") << header;
        QTest::newRow("bytes after the end-of-file mark") << good + QByteArray(5, ' ');
        QByteArray unmarked = good;
        unmarked.back() = ' ';
        QTest::newRow("a byte after the records that is no end-of-file mark") << unmarked;
    }
    void refusesHeaderThatDoesNotMatchTheFile() {
        QFETCH(QByteArray, bytes);
        const QString path = file("damaged.dbf");
        QVERIFY(WriteFileBytes(path, bytes));
        DbfTable table;
        const std::optional<QString> error = OpenError(table, path);
        QVERIFY2(error, "the file was opened");
        QVERIFY2(error->startsWith("Файл " + QDir::toNativeSeparators(path) + " поврежден"),
                 qPrintable(*error));
        QVERIFY(!table.active());
        // the same file whole, with or without its end-of-file mark, opens
        QVERIFY(WriteFileBytes(path, PeopleBytes()));
        table.open(path);
        QCOMPARE(table.recCount(), 4);
        table.close();
        QVERIFY(WriteFileBytes(path, PeopleBytes().chopped(1)));
        table.open(path);
        QCOMPARE(table.recCount(), 4);
    }
    void refusesFileThatIsNoTable() {
        QFETCH(QByteArray, bytes);
        const QString path = file("broken.dbf");
        QVERIFY(WriteFileBytes(path, bytes));
        DbfTable table;
        const std::optional<QString> error = OpenError(table, path);
        QVERIFY2(error, "the file was opened");
        QVERIFY2(error->contains(QDir::toNativeSeparators(path)), qPrintable(*error));
        QVERIFY(!table.active());
    }

    void refusesMissingFile() {
        DbfTable table;
        QVERIFY_THROWS_EXCEPTION(DbfError, table.open(file("nothing-here.dbf")));
    }

    void writesAndReadsBack_data() {
        QTest::addColumn<bool>("oem");
        QTest::addColumn<char>("type");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("stored"); // the field's bytes in the file
        QTest::addColumn<QString>("readBack");

        // The stored column gives the field's bytes at full width, padding included, because the
        // test takes the field length from its size. Numbers are padded on the left, text on the
        // right.
        QTest::newRow("integer right-aligned")
            << false << 'N' << 4 << 0 << "42" << QByteArray("  42") << "42";
        QTest::newRow("decimals filled")
            << false << 'N' << 8 << 2 << "3.5" << QByteArray("    3.50") << "3.50";
        // A decimal comma is accepted on input, but the file holds a point and the value reads
        // back with a point.
        QTest::newRow("decimal comma")
            << true << 'N' << 6 << 2 << "-1,25" << QByteArray(" -1.25") << "-1.25";
        QTest::newRow("number filling the field")
            << false << 'N' << 4 << 0 << "9999" << QByteArray("9999") << "9999";
        QTest::newRow("empty number") << false << 'N' << 4 << 0 << "" << QByteArray("    ") << "";
        QTest::newRow("date") << true << 'D' << 8 << 0 << "01.05.2024" << QByteArray("20240501")
                              << "01.05.2024";
        QTest::newRow("empty date") << false << 'D' << 8 << 0 << "" << QByteArray("        ") << "";
        QTest::newRow("true") << true << 'L' << 1 << 0 << "True" << QByteArray("T") << "True";
        QTest::newRow("false") << false << 'L' << 1 << 0 << "False" << QByteArray("F") << "False";
        // An unset logical is written as a question mark, while empty numbers and dates are
        // written as blanks.
        QTest::newRow("unset logical") << false << 'L' << 1 << 0 << "" << QByteArray("?") << "";
        // The six characters fill the field exactly. With the row below it shows the same text
        // stored as different bytes, depending on the OEM setting, and read back alike.
        QTest::newRow("Cyrillic with OEM translation in 866")
            << true << 'C' << 6 << 0 << "Ёлка №" << QByteArray("\xf0\xab\xaa\xa0 \xfc") << "Ёлка №";
        QTest::newRow("Cyrillic without OEM translation in 1251")
            << false << 'C' << 6 << 0 << "Ёлка №" << QByteArray("\xa8\xeb\xea\xe0 \xb9")
            << "Ёлка №";
        QTest::newRow("text filled with blanks")
            << false << 'C' << 8 << 0 << " {ab}" << QByteArray(" {ab}   ") << " {ab}";
        QTest::newRow("text filling the field")
            << false << 'C' << 38 << 0 << "{6F9619FF-8B86-D011-B42D-00C04FC964FF}"
            << QByteArray("{6F9619FF-8B86-D011-B42D-00C04FC964FF}")
            << "{6F9619FF-8B86-D011-B42D-00C04FC964FF}";
    }
    void writesAndReadsBack() {
        QFETCH(bool, oem);
        QFETCH(char, type);
        QFETCH(int, width);
        QFETCH(int, decimals);
        QFETCH(QString, value);
        QFETCH(QByteArray, stored);
        QFETCH(QString, readBack);
        const QString path = file("value.dbf");
        {
            DbfTable table;
            table.setOemTranslate(oem);
            table.create(path, {{"ID", 'N', 3, 0}, {"V", type, width, decimals}});
            table.append();
            table.setFieldValue("ID", "7");
            table.setFieldValue("v", value);
            table.post();
        } // the destructor completes the file

        const QByteArray bytes = FileBytes(path);
        QCOMPARE(bytes.at(0), char(0x03));                    // dBase III
        QCOMPARE(uchar(bytes.at(29)), uchar(oem ? 38 : 201)); // code page mark
        // With two fields the first record starts at 32 + 64 + 1 = 97.
        const int header = 32 + 2 * 32 + 1;
        // The deletion flag of a live record followed by "  7", the three characters of ID, so V
        // begins 4 bytes into the record.
        QCOMPARE(bytes.mid(header, 4), QByteArray("   7"));
        QCOMPARE(bytes.mid(header + 4, stored.size()), stored);
        // Header, one record and the end mark, with nothing after it: the row for 42 gives 97 + 4
        // + 4 + 1 = 106 bytes.
        QCOMPARE(bytes.size(), header + 4 + stored.size() + 1);

        DbfTable table;
        // The setting has to match the one used for writing, or the Cyrillic rows would read back
        // as other letters.
        table.setOemTranslate(oem);
        table.open(path);
        QCOMPARE(table.recCount(), 1);
        QCOMPARE(table.fieldType("V"), type);
        QCOMPARE(table.fieldAsString("V"), readBack);
        table.next();
        QVERIFY(table.eof());
    }

    void refusesValueThatDoesNotFit_data() {
        QTest::addColumn<bool>("oem");
        QTest::addColumn<char>("type");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("value");
        QTest::newRow("number wider than the field") << false << 'N' << 4 << 0 << "12345";
        // The value has three digits, but two decimals make it "100.00", 6 characters for a field
        // of 5.
        QTest::newRow("decimals make it too wide") << false << 'N' << 5 << 2 << "100";
        QTest::newRow("not a number") << false << 'N' << 4 << 0 << "12a";
        QTest::newRow("text longer than the field") << false << 'C' << 3 << 0 << "abcd";
        QTest::newRow("Cyrillic longer than the field") << true << 'C' << 3 << 0 << "Жалоба";
        // Seven characters would fit the width of 10, so the refusal comes from the quotation
        // marks, which code page 866 lacks. Writing refuses such a character, whereas
        // windows1251Value replaces it.
        QTest::newRow("letter outside code page 866") << true << 'C' << 10 << 0 << "«текст»";
        QTest::newRow("impossible date") << false << 'D' << 8 << 0 << "30.02.2013";
        // Dates are taken only as day.month.year with points, the form in which they are also
        // read.
        QTest::newRow("date in another form") << false << 'D' << 8 << 0 << "2013-02-01";
        QTest::newRow("logical not True or False") << false << 'L' << 1 << 0 << "Да";
    }
    void refusesValueThatDoesNotFit() {
        QFETCH(bool, oem);
        QFETCH(char, type);
        QFETCH(int, width);
        QFETCH(int, decimals);
        QFETCH(QString, value);
        const QString path = file("misfit.dbf");
        DbfTable table;
        table.setOemTranslate(oem);
        table.create(path, {{"V", type, width, decimals}});
        table.append();
        try {
            // The value is refused when it is set, before post(), so the caller learns of it while
            // the value is still at hand. The message has to show the value as it was given.
            table.setFieldValue("V", value);
            QFAIL("the value was taken");
        } catch (const DbfError& e) {
            QVERIFY2(e.text().contains(QDir::toNativeSeparators(path)), qPrintable(e.text()));
            QVERIFY2(e.text().contains(value), qPrintable(e.text()));
        }
    }

    // The exchange file is created empty, closed, then opened again and filled.
    void appendsToFileOpenedAgain() {
        const QString path = file("FRP00520240501.dbf");
        DbfTable table;
        // 255 is the largest width that the single width byte of a field description can hold.
        table.create(path, {{"R", 'N', 3, 0}, {"V", 'C', 255, 0}});
        table.close();

        table.open(path);
        // A table without records opens as a valid one and stands at its end at once, so a reading
        // loop does nothing.
        QCOMPARE(table.recCount(), 0);
        QVERIFY(table.eof());
        for (int r = 0; r < 3; ++r) {
            // A table opened again has to accept new records just as a newly created one does.
            table.append();
            table.setFieldValue("R", QString::number(r));
            table.setFieldValue("V", QString("значение %1").arg(r));
            table.post();
        }
        table.close();

        table.open(path);
        QCOMPARE(table.recCount(), 3);
        QStringList values;
        for (; !table.eof(); table.next())
            values << table.fieldAsString("R") + "=" + table.fieldAsString("V");
        QCOMPARE(values, QStringList({"0=значение 0", "1=значение 1", "2=значение 2"}));
    }

    // A writing that stops halfway leaves a file that holds every record posted before.
    void postedRecordIsInFileBeforeClose() {
        const QString path = file("halfway.dbf");
        DbfTable writer;
        writer.create(path, {{"R", 'N', 3, 0}});
        // The writer is neither finished nor closed and lives until the end of the test, so
        // whatever the reader finds was put into the file by post() itself.
        for (const char* r : {"1", "2"}) {
            writer.append();
            writer.setFieldValue("R", r);
            writer.post();
        }

        DbfTable reader;
        reader.open(path);
        // Opening refuses a header whose count does not match the file, so post() has to bring the
        // count in the header up to date as well as the record.
        QCOMPARE(reader.recCount(), 2);
        reader.next();
        QCOMPARE(reader.fieldAsString("R"), "2");
    }

    // shapelib would make "x.dbf" of any name it is given.
    void keepsFileNameAsGiven_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("upper-case extension") << "SMO.DBF";
        QTest::newRow("other extension") << "smo.tmp";
    }
    void keepsFileNameAsGiven() {
        QFETCH(QString, name);
        // A folder of its own for each row, so that the listing below shows the files of this one
        // table and nothing left by other tests.
        QTemporaryDir own;
        const QString path = own.filePath(name);
        {
            DbfTable table;
            table.create(path, {{"NPP", 'N', 4, 0}});
            table.append();
            table.setFieldValue("NPP", "12");
            table.post();
        }
        // Exactly one file with exactly the given name: neither a changed extension or letter case
        // nor an extra file beside it is accepted.
        QCOMPARE(QDir(own.path()).entryList(QDir::Files), QStringList({name}));
        DbfTable table;
        table.open(path);
        QCOMPARE(table.fieldAsInteger("NPP"), 12);
    }

    void replacesExistingFileOnCreate() {
        const QString path = file("replaced.dbf");
        // The old file is larger than the new one: 266 bytes against a header of 65. Old bytes
        // left behind the new header would make the file fail the size check when it is opened.
        QVERIFY(WriteFileBytes(path, PeopleBytes()));
        DbfTable table;
        table.create(path, {{"N", 'N', 2, 0}});
        table.close();
        table.open(path);
        QCOMPARE(table.fieldNames(), QStringList({"N"}));
        QCOMPARE(table.recCount(), 0);
    }

    void sampleTemplatesReadBack() {
        QTemporaryDir folder;
        WriteSampleTemplates(folder.path());

        DbfTable trep;
        trep.setOemTranslate(true);
        trep.open(folder.filePath("rp_trep.dbf"));
        QCOMPARE(trep.recCount(), 2);
        QList<qint64> types;
        for (; !trep.eof(); trep.next()) {
            types << trep.fieldAsInteger("OTYPE");
            QCOMPARE(trep.fieldAsInteger("TREP_ID"), 1);
            QVERIFY2(trep.fieldAsString("NAME").startsWith("Раздел I"),
                     qPrintable(trep.fieldAsString("NAME")));
            QCOMPARE(trep.fieldAsString("DB"), "01.01.2013");
            QCOMPARE(trep.fieldAsString("DE"), "");
            // The product of rows and columns must equal the number of cell records counted in the
            // second table below, so the two templates have to be changed together.
            QCOMPARE(trep.fieldAsInteger("TROWS") * trep.fieldAsInteger("TCOLS"), 33);
        }
        QCOMPARE(types, QList<qint64>({1, 2}));

        DbfTable tcell;
        tcell.setOemTranslate(true);
        tcell.open(folder.filePath("rp_tcell.dbf"));
        QCOMPARE(tcell.recCount(), 33);
        QMap<QPair<qint64, qint64>, QString> text;
        QList<QPair<qint64, qint64>> sent;
        for (; !tcell.eof(); tcell.next()) {
            // A cell is identified by its row and column. With 33 records and no pair allowed
            // twice, the table holds 33 different cells.
            const QPair<qint64, qint64> rc(tcell.fieldAsInteger("R"), tcell.fieldAsInteger("C"));
            QVERIFY(!text.contains(rc));
            text[rc] = tcell.fieldAsString("D");
            if (tcell.fieldAsInteger("SEND") == 1)
                sent << rc;
        }
        QCOMPARE(text.value({1, 1}), "Наименование показателя");
        QCOMPARE(text.value({1, 2}), "№ строки");
        QCOMPARE(text.value({1, 3}), "Значение");
        QCOMPARE(text.value({4, 2}), "02");
        QCOMPARE(text.value({11, 2}), "09");
        QCOMPARE(text.value({5, 3}), "");
        QList<QPair<qint64, qint64>> values;
        // The cells marked for sending are those of column 3 in rows 3 to 11, nine in all. The
        // lists are compared in order, so the file also has to keep them in ascending order of
        // rows.
        for (int r = 3; r <= 11; ++r)
            values << QPair<qint64, qint64>(r, 3);
        QCOMPARE(sent, values);
        // The fund's files hold their letters in code page 866.
        QVERIFY(FileBytes(folder.filePath("rp_tcell.dbf"))
                    .contains(QByteArray("\x87\xad\xa0\xe7\xa5\xad\xa8\xa5"))); // "Значение"
    }
};

// Supplies main() with a core application and no GUI, so the tests run without a display. The moc
// output is included after it because the class with Q_OBJECT is declared in this source file and
// not in a header.
QTEST_GUILESS_MAIN(TestDbfTable)
#include "test_dbf.moc"
