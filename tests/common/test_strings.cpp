#include "Inifiles_unit.h"
#include "Period_unit.h"
#include "Strings_unit.h"
#include "TestSupport.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>
#include <QtTest>

class TestStrings : public QObject {
    Q_OBJECT

private slots:
    void countText_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("text");
        QTest::newRow("1") << 1 << "1 ячейка";
        QTest::newRow("2") << 2 << "2 ячейки";
        QTest::newRow("4") << 4 << "4 ячейки";
        QTest::newRow("5") << 5 << "5 ячеек";
        QTest::newRow("11") << 11 << "11 ячеек";
        QTest::newRow("12") << 12 << "12 ячеек";
        QTest::newRow("21") << 21 << "21 ячейка";
        QTest::newRow("22") << 22 << "22 ячейки";
        QTest::newRow("111") << 111 << "111 ячеек";
        QTest::newRow("0") << 0 << "0 ячеек";
    }
    void countText() {
        QFETCH(int, count);
        QFETCH(QString, text);
        QCOMPARE(CountText(count, "ячейка", "ячейки", "ячеек"), text);
    }

    // The count is one more than the number of delimiters, and empty parts count: ID&INTEGER&NOT
    // NULL&& has four delimiters and so five parts. Empty text is therefore one empty part, not
    // none.
    void countParts_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("parts");
        QTest::newRow("empty text") << "" << 1;
        QTest::newRow("only one delimiter") << "&" << 2;
        QTest::newRow("two delimiters in a row") << "a&&b" << 3;
        QTest::newRow("descriptor") << "ID&INTEGER&NOT NULL&&" << 5;
    }
    void countParts() {
        QFETCH(QString, text);
        QFETCH(int, parts);
        QCOMPARE(CountParts(text, "&"), parts);
    }

    // The second argument is a set of single characters, not one separator text: with &; the text
    // a&b;c is cut at both places into a, b and c.
    void anyDelimiterCharacterCounts() {
        QCOMPARE(CountParts("a&b;c", "&;"), 3);
        QCOMPARE(ExtractPart("a&b;c", "&;", 2), "b");
        QCOMPARE(ExtractPart("a&b;c", "&;", 3), "c");
    }

    // Parts are numbered from 1. In text with a delimiter an index out of range is pulled to the
    // nearest end: of A&B&C, 4 gives C and -3 gives A. Text without a delimiter is the exception,
    // as index 2 of abc gives empty text and not abc.
    void extractPart_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("part");
        QTest::newRow("first") << "A&B&C" << 1 << "A";
        QTest::newRow("middle") << "A&B&C" << 2 << "B";
        QTest::newRow("last") << "A&B&C" << 3 << "C";
        QTest::newRow("index beyond the count gives the last part") << "A&B&C" << 4 << "C";
        QTest::newRow("index 0 gives the first part") << "A&B&C" << 0 << "A";
        QTest::newRow("negative index gives the first part") << "A&B&C" << -3 << "A";
        // INT_MIN has no positive counterpart in an int, so negating it or subtracting 1 on the
        // way to the part would overflow.
        QTest::newRow("lowest index gives the first part") << "A&B&C" << INT_MIN << "A";
        QTest::newRow("no delimiter, index 1") << "abc" << 1 << "abc";
        QTest::newRow("no delimiter, index 2 is empty") << "abc" << 2 << "";
        QTest::newRow("no delimiter, index 0") << "abc" << 0 << "abc";
        // The last delimiter opens an empty third part, which counts as found; it must not be
        // mistaken for an index beyond the end and answered with b.
        QTest::newRow("empty last part") << "a&b&" << 3 << "";
        QTest::newRow("empty middle part") << "a&&b" << 2 << "";
        QTest::newRow("empty first part") << "&b" << 1 << "";
        QTest::newRow("longer parts") << "RP_REP&GUID&CHAR(38)" << 2 << "GUID";
    }
    void extractPart() {
        QFETCH(QString, text);
        QFETCH(int, index);
        QFETCH(QString, part);
        QCOMPARE(ExtractPart(text, "&", index), part);
    }

    // Hours do not wrap at 24 and may take more than two digits: 360000 / 3600 is 100, hence
    // 100:00:00. In 3661 = 3600 + 60 + 1 each field is 1 and gets its leading zero.
    void formatSeconds_data() {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("clock");
        QTest::newRow("zero") << 0 << "00:00:00";
        QTest::newRow("below a minute") << 59 << "00:00:59";
        QTest::newRow("one hour") << 3600 << "01:00:00";
        QTest::newRow("hour, minute and second") << 3661 << "01:01:01";
        QTest::newRow("a day") << 86399 << "23:59:59";
        QTest::newRow("hundred hours") << 360000 << "100:00:00";
    }
    void formatSeconds() {
        QFETCH(int, seconds);
        QFETCH(QString, clock);
        QCOMPARE(FormatSeconds(seconds), clock);
    }

    void newGuidString() {
        static const QRegularExpression form(
            "^\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}$");
        // A set keeps equal texts once, so it reaches 100 entries only if no GUID came twice.
        QSet<QString> seen;
        for (int i = 0; i < 100; ++i) {
            const QString guid = NewGuidString();
            // Two braces, 32 digits and four hyphens make 38. The length is checked as well
            // because the $ of the pattern would also accept a line break at the end.
            QCOMPARE(guid.size(), 38);
            QVERIFY2(form.match(guid).hasMatch(), qPrintable(guid));
            seen.insert(guid);
        }
        QCOMPARE(seen.size(), 100);
    }

    // The month name becomes the two-digit middle field of a date on the first of the month. A
    // name that is not found drops that field, so the result is 01.2040 with two fields, and
    // callers get text rather than an error.
    void periodDateText_data() {
        QTest::addColumn<QString>("month");
        QTest::addColumn<QString>("year");
        QTest::addColumn<QString>("date");
        QTest::newRow("March") << "Март"
                               << "2013"
                               << "01.03.2013";
        QTest::newRow("January") << "Январь"
                                 << "2024"
                                 << "01.01.2024";
        QTest::newRow("December") << "Декабрь"
                                  << "2040"
                                  << "01.12.2040";
        QTest::newRow("small letters are no month") << "декабрь"
                                                    << "2040"
                                                    << "01.2040";
        // The blank at the end is enough to make the name unknown, since names are compared
        // without trimming.
        QTest::newRow("unknown name") << "Март "
                                      << "2013"
                                      << "01.2013";
        QTest::newRow("year as given") << "Май"
                                       << "13"
                                       << "01.05.13";
    }
    void periodDateText() {
        QFETCH(QString, month);
        QFETCH(QString, year);
        QFETCH(QString, date);
        QCOMPARE(PeriodDateText(month, year), date);
    }

    // The period a date text names, and its text again: what a window holds of a month.
    void periodFromText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("again");
        QTest::newRow("March") << "01.03.2013" << QDate(2013, 3, 1) << "01.03.2013";
        QTest::newRow("as stored, any day") << "15.03.2013" << QDate(2013, 3, 15) << "15.03.2013";
        QTest::newRow("no month") << "01.2013" << QDate() << "";
        QTest::newRow("two-digit year") << "01.05.13" << QDate() << "";
        QTest::newRow("empty") << "" << QDate() << "";
    }
    void periodFromText() {
        QFETCH(QString, text);
        QFETCH(QDate, date);
        QFETCH(QString, again);
        const TPeriod period = TPeriod::FromText(text);
        QCOMPARE(period.isValid(), date.isValid());
        QCOMPARE(period.date(), date);
        QCOMPARE(period.text(), again);
    }

    // The day plays no part in the caption. Months 13 and 00 lie just outside the twelve names at
    // either end and must leave the year alone, not reach past the list.
    void periodCaption_data() {
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("caption");
        QTest::newRow("any day of March") << "15.03.2013"
                                          << "Март 2013";
        QTest::newRow("December") << "01.12.2012"
                                  << "Декабрь 2012";
        QTest::newRow("January") << "01.01.2025"
                                 << "Январь 2025";
        QTest::newRow("month 13 gives the year alone") << "01.13.2012"
                                                       << "2012";
        QTest::newRow("month 00 gives the year alone") << "01.00.2012"
                                                       << "2012";
        QTest::newRow("empty text") << ""
                                    << "";
    }
    void periodCaption() {
        QFETCH(QString, date);
        QFETCH(QString, caption);
        QCOMPARE(PeriodCaption(date), caption);
    }

    // Each month name goes to a date and back, so the two functions must agree on the order and
    // spelling of the names: the third name gives 01.03.2026, and that gives the third name again.
    void periodDateAndCaptionMeet() {
        for (const QString& month : MonthNames()) {
            QCOMPARE(PeriodCaption(PeriodDateText(month, "2026")), month + " 2026");
        }
        // Without this count the loop above would pass on an empty list, having compared nothing.
        QCOMPARE(MonthNames().size(), 12);
    }

    // The expected lists hold each character once, in the order of first appearance. Characters
    // that would show nothing are given by their code, so that a message built from the list stays
    // readable.
    void charactersOutsideWindows1251_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("outside");
        QTest::newRow("Cyrillic, euro and numero sign") << "Ёлка № 5 — 10 €" << QStringList();
        QTest::newRow("control characters have codes") << "a\tb\x01" << QStringList();
        // The emoji takes two UTF-16 units in a QString but must come out as one entry, so the
        // text cannot be walked unit by unit. The second tick adds nothing.
        QTest::newRow("tick, emoji and a ring, each once")
            << "✓ å 😀 ✓" << QStringList{"✓", "å", "😀"};
        QTest::newRow("invisible ones by their number")
            << "a\u200Bb\uFEFF" << QStringList{"U+200B", "U+FEFF"};
        QTest::newRow("U+0098 has no letter, and is named by its code")
            << QString("a") + QChar(0x98) << QStringList{"U+0098"};
        QTest::newRow("box drawing of code page 866") << "│─┼" << QStringList{"│", "─", "┼"};
        QTest::newRow("empty") << "" << QStringList();
    }
    void charactersOutsideWindows1251() {
        QFETCH(QString, text);
        QFETCH(QStringList, outside);
        QCOMPARE(CharactersOutsideWindows1251(text), outside);
        // The yes-or-no form must agree with the list on each row: text fits exactly when nothing
        // is outside.
        QCOMPARE(FitsWindows1251(text), outside.isEmpty());
    }

    void controlCharacters() {
        // A tab has a Windows-1251 code and passes the check above, yet is reported here. It
        // occurs twice in the text and is listed once.
        QCOMPARE(ControlCharacters("a\tb\nc\x01\t"), (QStringList{"U+0009", "U+000A", "U+0001"}));
        // The tick is outside Windows-1251 and still no control character, so neither of the two
        // checks can stand in for the other.
        QCOMPARE(ControlCharacters("Строка 05 ✓"), QStringList());
        // DEL and the C1 block are control characters too; the letters around them are not
        const QString c1 = QString("1") + QChar(0x7F) + QChar(0x80) + QChar(0x98) + QChar(0x9F) +
                           QChar(0x7E) + QChar(0xA0) + "Ё";
        QCOMPARE(ControlCharacters(c1), (QStringList{"U+007F", "U+0080", "U+0098", "U+009F"}));
    }

    void crypt_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << "";
        QTest::newRow("default password") << "tulipgate";
        QTest::newRow("one character") << "x";
        QTest::newRow("cyrillic") << "ПарольЁё";
        QTest::newRow("mixed with blanks") << "My пароль 2026!";
        // The blank belongs to the password, so neither direction may trim it.
        QTest::newRow("ends in a blank") << "pass ";
    }
    // The stored form is the seven-character marker followed by one character for each character
    // of the password: tulipgate has 9, so its form has 16.
    void crypt() {
        QFETCH(QString, text);
        const QString stored = CryptString(text);
        QCOMPARE(stored.size(), text.size() + 7);
        QVERIFY(stored.startsWith("Crypted"));
        // Empty text leaves nothing after the marker, and comparing empty with empty would fail
        // the test for no reason.
        if (!text.isEmpty()) {
            QVERIFY(stored.sliced(7) != text);
        }
        QCOMPARE(UnCryptString(stored), text);
    }

    // The stored forms in settings files already written: a change of the masks or of the
    // code page would make each of them unreadable.
    void storedFormIsFixed_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("stored");
        QTest::newRow("default password") << "tulipgate"
                                          << "Crypteda{ygeitzp";
        QTest::newRow("cyrillic password") << "Пароль"
                                           << "CryptedЪоеают";
    }
    void storedFormIsFixed() {
        QFETCH(QString, text);
        QFETCH(QString, stored);
        // The comparison with a fixed text is needed because a round trip alone would still
        // succeed if both functions changed together.
        QCOMPARE(CryptString(text), stored);
        QCOMPARE(UnCryptString(stored), text);
    }

    // A password line of a settings file from a Windows workstation, in Windows-1251 bytes.
    void passwordOfAWindowsSettingsFile() {
        TestProgramFolder folder;
        QFile file(folder.file(SettingsFileName));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The bytes are written directly, not through IniWriteString, so the test covers reading
        // alone, with CR LF line ends and one byte for each Cyrillic letter.
        file.write("[Init]\r\nPassword=Crypted\xDA\xEE\xE5\xE0\xFE\xF2\r\n");
        // QFile buffers what is written, so the line might not be on disk yet if the file were
        // read before closing.
        file.close();
        QCOMPARE(UnCryptString(IniReadString(SettingsFileName, "Init", "Password", "")), "Пароль");
    }

    // A password that the settings file cannot carry is refused rather than stored as another
    // password; the message names the characters, each once.
    void cryptRefusesWhatTheSettingsFileCannotHold_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("characters");
        QTest::newRow("latin letters with marks") << "pässwörd"
                                                  << "ä, ö";
        QTest::newRow("only characters outside the code page") << "日本"
                                                               << "日, 本";
        QTest::newRow("each named once") << "äbäcä"
                                         << "ä";
        QTest::newRow("beyond the basic plane") << "pass😀word"
                                                << "😀";
        // A settings value ends with its line, so a line break inside it would cut the password.
        // It is named by its code because it cannot be shown.
        QTest::newRow("line break") << "pass\nword"
                                    << "U+000A";
    }
    void cryptRefusesWhatTheSettingsFileCannotHold() {
        QFETCH(QString, text);
        QFETCH(QString, characters);
        try {
            const QString stored = CryptString(text);
            // Getting here means the password was accepted. QFAIL records that, with the stored
            // form, and leaves the function.
            QFAIL(qPrintable("stored as " + stored));
        } catch (const ECryptError& error) {
            QCOMPARE(QString::fromUtf8(error.what()),
                     "Пароль содержит символы, которые нельзя сохранить в файле настроек: " +
                         characters);
        }
    }

    // The marker must match in letter case, length and position. Otherwise UnCryptString throws
    // instead of handing the text back, so a password in the clear is not taken for a stored one.
    void unCryptOfForeignText_data() {
        QTest::addColumn<QString>("stored");
        QTest::newRow("empty text") << "";
        QTest::newRow("password in the clear") << "tulipgate";
        QTest::newRow("marker cut short") << "Crypte";
        QTest::newRow("marker in small letters") << "crypted";
        QTest::newRow("marker not at the start") << " Crypted";
        // The marker is right here, but CryptString refuses these two characters and so cannot
        // have produced this text.
        QTest::newRow("character no stored form holds") << "Crypted日本";
    }
    void unCryptOfForeignText() {
        QFETCH(QString, stored);
        try {
            UnCryptString(stored);
            QFAIL("no ECryptError");
        } catch (const ECryptError& error) {
            QCOMPARE(QString::fromUtf8(error.what()), "UnCryptString failed");
        }
    }

    // Every character of Windows-1251 from the blank upwards, at an odd and at an even
    // position, stays storable: no zero, CR or LF in the scrambled form, and the settings
    // file gives back exactly what went in.
    void everyCharacterSurvivesTheSettingsFile() {
        TestProgramFolder folder;
        QStringDecoder decoder("windows-1251");
        for (int code = 32; code <= 255; ++code) {
            const char byte = char(code);
            const QString c = decoder.decode(QByteArrayView(&byte, 1));
            // The character stands first in one password and second in the other, because the
            // scrambling depends on the position.
            for (const QString& password : {c, "a" + c}) {
                const QString stored = CryptString(password);
                QVERIFY2(!stored.contains(QChar(0)) && !stored.contains(u'\r') &&
                             !stored.contains(u'\n'),
                         qPrintable(QString::number(code)));
                IniWriteString(SettingsFileName, "Init", "Password", stored);
                const QString read = IniReadString(SettingsFileName, "Init", "Password", "");
                // Comparing the stored form before unscrambling it tells a loss in the file from a
                // fault in the scrambling.
                QCOMPARE(read, stored);
                QCOMPARE(UnCryptString(read), password);
            }
        }
    }
};

// The guiless main creates only a core application, which is enough as nothing here draws. The moc
// output is included below because the Q_OBJECT class is defined in a source file, not a header.
QTEST_GUILESS_MAIN(TestStrings)
#include "test_strings.moc"
