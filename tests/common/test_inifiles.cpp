/*
 * Checks that single values can be read from and written to settings files without disturbing the
 * rest: other lines keep their bytes, and the file keeps its links, its owner and, on failure, its
 * old text. Each test works in a fresh TestProgramFolder, where the bare SettingsFileName is
 * looked up, and compares raw bytes, file modes and folder listings rather than only the value
 * read back. The sample files mix UTF-8 and Windows-1251, because the encoding is settled line by
 * line. Tests that change the process-wide creation mask or file size limit put it back before
 * they check the result or write again.
 */
#include "FileSizeLimit.h"
#include "Inifiles_unit.h"
#include "TestFiles.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QtTest>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

// The two sample files below serve both the reading and the writing rows, so a change to their
// bytes affects the expected results of both.
class TestInifiles : public QObject {
    Q_OBJECT

private:
    // Every entry of the folder, hidden ones too.
    static QStringList folderEntries(const QString& path) {
        // The System filter adds pipes and broken links, which a plain listing leaves out. Sorting
        // by name makes two listings of the same folder comparable.
        return QDir(path).entryList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }
    // stat follows links, so for a link this is the mode of the file it points to. The mask drops
    // the file type and special bits, and -1 cannot equal a real mode, so a missing file fails the
    // comparison.
    static int modeOf(const QString& path) {
        struct stat status {};
        return stat(QFile::encodeName(path).constData(), &status) == 0 ? int(status.st_mode & 0777)
                                                                       : -1;
    }

    // A file carried over from a Windows workstation: Windows-1251 text and CR LF line ends.
    // "; Настройки рабочего места", "NameOrg=ГБУЗ "Областная больница"", "TypeOrg=ЛПУ",
    // "Archiving directory=C:\Архив\".
    static QByteArray windowsFile() {
        // A \x escape swallows every hex digit that follows it. When this text is changed, a
        // character 0-9 or a-f right after an escape needs the literal to be split there.
        return "; \xCD\xE0\xF1\xF2\xF0\xEE\xE9\xEA\xE8 \xF0\xE0\xE1\xEE\xF7\xE5\xE3\xEE "
               "\xEC\xE5\xF1\xF2\xE0\r\n"
               "[Init]\r\n"
               "IB Server=127.0.0.1\r\n"
               "NameOrg=\xC3\xC1\xD3\xC7 \"\xCE\xE1\xEB\xE0\xF1\xF2\xED\xE0\xFF "
               "\xE1\xEE\xEB\xFC\xED\xE8\xF6\xE0\"\r\n"
               "TypeOrg=\xCB\xCF\xD3\r\n"
               "\r\n"
               "[Other]\r\n"
               "Archiving directory=C:\\\xC0\xF0\xF5\xE8\xE2\\\r\n";
    }
    // A UTF-8 file with one line, "Путь=/данные/база.gdb", in Windows-1251.
    static QByteArray mixedFile() {
        // The last line is the UTF-8 form of the value that read_data expects for TypeOrg, so two
        // neighbouring lines need different decoding.
        return "[Init]\n"
               "\xCF\xF3\xF2\xFC=/\xE4\xE0\xED\xED\xFB\xE5/\xE1\xE0\xE7\xE0.gdb\n"
               "TypeOrg=\xD0\x9B\xD0\x9F\xD0\xA3\n";
    }

private slots:
    void read_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");

        // One text serves most rows and repeats things on purpose: "User name" occurs twice in
        // [Init], and [Init] returns as [init] at the end. The rows that expect "default" are
        // those where the key must not be found, as that is the fallback the test passes.
        const QByteArray file = "; written by hand\n"
                                "[Init]\n"
                                "IB server = 10.0.0.5 \n"
                                "User name=SYSDBA\n"
                                "Путь=/данные/база.gdb\n"
                                "; Password=commented\n"
                                "Empty=\n"
                                "Quoted=\" padded \"\n"
                                "User name=second\n"
                                "[Other]\n"
                                "Show pack button=0\n"
                                "[init]\n"
                                "Later=in a second section of the same name\n";
        QTest::newRow("blanks around the value do not belong to it") << file << "Init"
                                                                     << "IB server"
                                                                     << "10.0.0.5";
        QTest::newRow("key spelled with other capitals") << file << "Init"
                                                         << "IB Server"
                                                         << "10.0.0.5";
        QTest::newRow("section spelled with other capitals") << file << "INIT"
                                                             << "User name"
                                                             << "SYSDBA";
        QTest::newRow("cyrillic key and value, any case") << file << "Init"
                                                          << "ПУТЬ"
                                                          << "/данные/база.gdb";
        QTest::newRow("the first of two equal keys counts") << file << "Init"
                                                            << "user name"
                                                            << "SYSDBA";
        // A key that is present but empty gives an empty text and not the default; only an absent
        // key falls back.
        QTest::newRow("empty value") << file << "Init"
                                     << "Empty"
                                     << "";
        QTest::newRow("double quotes keep the blanks") << file << "Init"
                                                       << "Quoted"
                                                       << " padded ";
        QTest::newRow("commented key is no key") << file << "Init"
                                                 << "Password"
                                                 << "default";
        QTest::newRow("key of another section") << file << "Init"
                                                << "Show pack button"
                                                << "default";
        // Section names match in any case, so [init] counts as the same section, but the search
        // ends with the first one and "Later" is not found.
        QTest::newRow("only the first section of a name is read") << file << "Init"
                                                                  << "Later"
                                                                  << "default";
        QTest::newRow("missing section") << file << "Setup"
                                         << "User name"
                                         << "default";
        QTest::newRow("cr lf line ends")
            << QByteArray("[Init]\r\nUser name=admin\r\nPassword=x\r\n") << "Init"
            << "User name"
            << "admin";
        // The three bytes of the mark stand directly before "[Init]". Taken as part of the line,
        // they would hide the section and the key would give "default".
        QTest::newRow("byte order mark before the first section")
            << QByteArray("\xEF\xBB\xBF[Init]\nUser name=admin\n") << "Init"
            << "User name"
            << "admin";
        QTest::newRow("last line without line end")
            << QByteArray("[Init]\nUser name=admin") << "Init"
            << "User name"
            << "admin";

        // The value ends in a double quote but does not start with one, so its quotes belong to
        // the text and are not stripped, unlike those of the "Quoted" key.
        QTest::newRow("windows-1251 value") << windowsFile() << "Init"
                                            << "NameOrg"
                                            << "ГБУЗ \"Областная больница\"";
        QTest::newRow("windows-1251 value after a windows-1251 comment") << windowsFile() << "Other"
                                                                         << "Archiving directory"
                                                                         << "C:\\Архив\\";
        // The key is given in small letters and stored with a capital, so the line has to be
        // decoded before the names are compared without regard to case.
        QTest::newRow("windows-1251 key") << mixedFile() << "Init"
                                          << "путь"
                                          << "/данные/база.gdb";
        QTest::newRow("utf-8 line beside a windows-1251 line") << mixedFile() << "Init"
                                                               << "TypeOrg"
                                                               << "ЛПУ";
    }
    void read() {
        QFETCH(QByteArray, content);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        TestProgramFolder folder;
        QVERIFY(WriteFileBytes(folder.file(SettingsFileName), content));
        // SettingsFileName has no folder part and is found in the program folder, where the line
        // above has just put the content.
        QCOMPARE(IniReadString(SettingsFileName, section, key, "default"), expected);
    }

    // Reading must not create the file as a side effect; both readers just hand back the default
    // they were given.
    void readMissingFileGivesDefault() {
        TestProgramFolder folder;
        QCOMPARE(IniReadString(SettingsFileName, "Init", "IB Server", "127.0.0.1"), "127.0.0.1");
        QCOMPARE(IniReadInteger(SettingsFileName, "Other", "Show pack button", 1), 1);
        QVERIFY(!QFile::exists(folder.file(SettingsFileName)));
    }

    void write_data() {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("after");

        const QByteArray file = "; settings\n"
                                "[Init]\n"
                                "IB server = 10.0.0.5\n"
                                "User name=SYSDBA\n"
                                "\n"
                                "[Other]\n"
                                "Show pack button=1\n";
        // The call spells the key "IB Server", but the line keeps "IB server = " as it stood, with
        // its blanks; only the text after them is replaced.
        QTest::newRow("existing key replaced in place, its spelling and blanks kept")
            << file << "Init"
            << "IB Server"
            << "host"
            << QByteArray("; settings\n[Init]\nIB server = host\nUser name=SYSDBA\n\n"
                          "[Other]\nShow pack button=1\n");
        // The new key goes after the last line of the section that has text. Appended right before
        // [Other] instead, it would stand below the blank line that parts the two sections.
        QTest::newRow("new key at the end of its section, before the blank line")
            << file << "init"
            << "Password"
            << "Crypted"
            << QByteArray("; settings\n[Init]\nIB server = 10.0.0.5\nUser name=SYSDBA\n"
                          "Password=Crypted\n\n[Other]\nShow pack button=1\n");
        QTest::newRow("new key in the last section")
            << file << "Other"
            << "Archiving directory"
            << "/home/user/"
            << QByteArray("; settings\n[Init]\nIB server = 10.0.0.5\nUser name=SYSDBA\n\n"
                          "[Other]\nShow pack button=1\nArchiving directory=/home/user/\n");
        // A blank line is put before the new section, in keeping with how the sections of the file
        // are already parted.
        QTest::newRow("new section at the end of the file")
            << file << "Setup"
            << "Width"
            << "870"
            << QByteArray("; settings\n[Init]\nIB server = 10.0.0.5\nUser name=SYSDBA\n\n"
                          "[Other]\nShow pack button=1\n\n[Setup]\nWidth=870\n");
        QTest::newRow("new file") << QByteArray() << "Init"
                                  << "User name"
                                  << "SYSDBA" << QByteArray("[Init]\nUser name=SYSDBA\n");
        QTest::newRow("cr lf file gets cr lf lines")
            << QByteArray("[Init]\r\nUser name=SYSDBA\r\n") << "Init"
            << "NameOrg"
            << "ООО «Ромашка»"
            << QByteArray("[Init]\r\nUser name=SYSDBA\r\nNameOrg=ООО «Ромашка»\r\n");
        // The last line has to be closed first. Otherwise the new key would run on from "SYSDBA"
        // and become part of the user name.
        QTest::newRow("last line without line end")
            << QByteArray("[Init]\nUser name=SYSDBA") << "Init"
            << "TypeOrg"
            << "ЛПУ" << QByteArray("[Init]\nUser name=SYSDBA\nTypeOrg=ЛПУ\n");
        QTest::newRow("byte order mark kept")
            << QByteArray("\xEF\xBB\xBF[Init]\nUser name=SYSDBA\n") << "Init"
            << "User name"
            << "admin" << QByteArray("\xEF\xBB\xBF[Init]\nUser name=admin\n");
        // A reader strips blanks around a value, so the blank at the end would be lost without the
        // quotes.
        QTest::newRow("value with blanks at its ends goes in double quotes")
            << QByteArray("[Init]\nPassword=old\n") << "Init"
            << "Password"
            << "Crypted ab " << QByteArray("[Init]\nPassword=\"Crypted ab \"\n");

        // Every line that the write does not touch keeps its bytes; a file in Windows-1251
        // gets its written line in Windows-1251 too, where that code page can hold the text.
        const QByteArray windows = windowsFile();
        // This is the position where the TypeOrg line begins, so first(typeOrgEnd) is everything
        // before that line. The rows below put their new line after it and continue from the next
        // CR LF.
        const qsizetype typeOrgEnd = windows.indexOf("TypeOrg=");
        // The 2 skips the CR LF that ends the TypeOrg line, so this points at the blank line
        // before [Other]. The new-key row cuts 2 bytes earlier and writes that line end itself,
        // which places the key between TypeOrg and the blank line.
        const qsizetype otherStart = windows.indexOf("\r\n\r\n[Other]") + 2;
        QTest::newRow("windows-1251 file, new key")
            << windows << "Init"
            << "User name"
            << "SYSDBA"
            << windows.first(otherStart - 2) + "\r\nUser name=SYSDBA\r\n" +
                   windows.sliced(otherStart);
        // replace() changes the array it is called on, so it works on a copy and leaves the
        // constant original for the other rows.
        QTest::newRow("windows-1251 file, latin value replaced")
            << windows << "Init"
            << "IB server"
            << "10.0.0.5"
            << QByteArray(windows).replace("IB Server=127.0.0.1", "IB Server=10.0.0.5");
        QTest::newRow("windows-1251 file, cyrillic value replaced")
            << windows << "Init"
            << "TypeOrg"
            << "ООО «Ромашка»"
            << windows.first(typeOrgEnd) +
                   "TypeOrg=\xCE\xCE\xCE \xAB\xD0\xEE\xEC\xE0\xF8\xEA\xE0\xBB" +
                   windows.sliced(windows.indexOf("\r\n", typeOrgEnd));
        // Only this one line turns to UTF-8; the lines around it stay in Windows-1251. That is
        // possible because reading picks the encoding for each line separately.
        QTest::newRow("windows-1251 file, value windows-1251 cannot hold")
            << windows << "Init"
            << "TypeOrg"
            << "日本"
            << windows.first(typeOrgEnd) + "TypeOrg=日本" +
                   windows.sliced(windows.indexOf("\r\n", typeOrgEnd));
        // The Windows-1251 bytes of "ВЁ" are the UTF-8 of "¨": written so, they would read
        // back as another text.
        QTest::newRow("windows-1251 file, value whose windows-1251 bytes are utf-8")
            << windows << "Init"
            << "TypeOrg"
            << "ВЁ"
            << windows.first(typeOrgEnd) + "TypeOrg=ВЁ" +
                   windows.sliced(windows.indexOf("\r\n", typeOrgEnd));
        // A single Windows-1251 line does not make the whole file one: beside the UTF-8 TypeOrg
        // line the new key is written in UTF-8, and the older line keeps its bytes.
        QTest::newRow("utf-8 file keeps its one windows-1251 line")
            << mixedFile() << "Init"
            << "NameOrg"
            << "ООО «Ромашка»" << mixedFile() + "NameOrg=ООО «Ромашка»\n";
    }
    void write() {
        QFETCH(QByteArray, before);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QByteArray, after);
        TestProgramFolder folder;
        // An empty "before" means that no file exists at all, which is how the "new file" row
        // tests creation.
        if (!before.isEmpty()) {
            QVERIFY(WriteFileBytes(folder.file(SettingsFileName), before));
        }
        IniWriteString(SettingsFileName, section, key, value);
        // The bytes are compared first, to see what happened to the untouched lines. The value is
        // then read back, because a line can look right in the file and still be read as something
        // else.
        QCOMPARE(FileBytes(folder.file(SettingsFileName)), after);
        QCOMPARE(IniReadString(SettingsFileName, section, key, "default"), value);
    }

    void valueRoundTrip_data() {
        QTest::addColumn<QString>("value");
        QTest::newRow("plain") << "127.0.0.1";
        QTest::newRow("empty") << "";
        QTest::newRow("cyrillic") << "Городская поликлиника № 3";
        QTest::newRow("blank at the start") << " x";
        QTest::newRow("blank at the end") << "x ";
        QTest::newRow("tab at the end") << "x\t";
        QTest::newRow("only blanks") << "   ";
        // Reading takes one pair of quotes off a value, so a value with quotes of its own at both
        // ends must be stored in a way that gives them back.
        QTest::newRow("in double quotes") << "\"quoted\"";
        QTest::newRow("one double quote") << "\"";
        QTest::newRow("equals sign and brackets") << "a=b [c]";
        // A semicolon starts a comment only at the start of a line. Here it follows "Value=" and
        // has to stay part of the text.
        QTest::newRow("semicolon first") << "; not a comment";
    }
    void valueRoundTrip() {
        QFETCH(QString, value);
        TestProgramFolder folder;
        IniWriteString(SettingsFileName, "Init", "Value", "first");
        IniWriteString(SettingsFileName, "Init", "Value", value);
        // Writing another key makes the program go through the file again with the awkward value
        // already in it. The value must survive that and must not swallow or damage the line that
        // follows.
        IniWriteString(SettingsFileName, "Init", "Next", "next");
        QCOMPARE(IniReadString(SettingsFileName, "Init", "Value", "default"), value);
        QCOMPARE(IniReadString(SettingsFileName, "Init", "Next", "default"), "next");
    }

    // The test passes 7 as the default, and no stored number equals it, so 7 always means that the
    // text was refused. "12abc" is refused as a whole and not cut to 12.
    void integers_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("expected");
        QTest::newRow("number") << "0" << 0;
        QTest::newRow("negative") << "-15" << -15;
        QTest::newRow("blanks around") << "  42  " << 42;
        QTest::newRow("not a number") << "yes" << 7;
        QTest::newRow("digits and letters") << "12abc" << 7;
        QTest::newRow("empty") << "" << 7;
        // The value is above 2147483647, the largest int, and must give the default instead of a
        // wrapped or cut number.
        QTest::newRow("beyond int") << "99999999999" << 7;
    }
    void integers() {
        QFETCH(QString, stored);
        QFETCH(int, expected);
        TestProgramFolder folder;
        IniWriteString(SettingsFileName, "Other", "Show pack button", stored);
        QCOMPARE(IniReadInteger(SettingsFileName, "Other", "SHOW PACK BUTTON", 7), expected);
    }

    void writeInteger() {
        TestProgramFolder folder;
        IniWriteInteger(SettingsFileName, "Other", "Show pack button", -3);
        QCOMPARE(IniReadString(SettingsFileName, "Other", "Show pack button", ""), "-3");
        QCOMPARE(IniReadInteger(SettingsFileName, "Other", "Show pack button", 1), -3);
    }

    // A name with a folder part is not moved into the program folder. Both directions are checked:
    // the write leaves nothing there, and reading the bare name afterwards still gives the
    // default.
    void fileNameWithFolderUsedAsItStands() {
        TestProgramFolder folder;
        QTemporaryDir elsewhere;
        const QString path = elsewhere.filePath(SettingsFileName);
        IniWriteString(path, "Init", "User name", "admin");
        QVERIFY(QFile::exists(path));
        QVERIFY(!QFile::exists(folder.file(SettingsFileName)));
        QCOMPARE(IniReadString(path, "Init", "User name", ""), "admin");
        QCOMPARE(IniReadString(SettingsFileName, "Init", "User name", "none"), "none");
    }

    void writtenFileIsOwnerOnly() {
        TestProgramFolder folder;
        IniWriteString(SettingsFileName, "Init", "Password", "Crypted");
        QCOMPARE(modeOf(folder.file(SettingsFileName)), 0600);

        const QString older = folder.file("older.ini");
        QVERIFY(WriteFileBytes(older, "[Init]\n"));
        // The older file starts out readable by everyone, so this checks that a rewrite narrows
        // the mode and does not carry 0644 over to a file that now holds a password.
        QVERIFY(chmod(QFile::encodeName(older).constData(), 0644) == 0);
        IniWriteString(older, "Init", "Password", "Crypted");
        QCOMPARE(modeOf(older), 0600);
    }

    // Failures that stop root as well as anyone else. The message names the file and the
    // system's reason.
    void unwritableFileRaises_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing folder")
            << "missing folder/tabelix.ini" << QString::fromLocal8Bit(strerror(ENOENT));
        QTest::newRow("folder part is a file")
            << "plain file/tabelix.ini" << QString::fromLocal8Bit(strerror(ENOTDIR));
        QTest::newRow("the settings file is a folder") << "folder.ini"
                                                       << "не обычный файл";
        // Opening a pipe for writing normally waits until somebody reads from it. The write must
        // recognise the pipe and refuse, or the program would hang here.
        QTest::newRow("the settings file is a pipe") << "pipe.ini"
                                                     << "не обычный файл";
        // Here the check has to look at what the link leads to; the link itself would not show
        // that the target is a pipe.
        QTest::newRow("a link to a pipe") << "link to pipe.ini"
                                          << "не обычный файл";
    }
    void unwritableFileRaises() {
        QFETCH(QString, name);
        QFETCH(QString, reason);
        TestProgramFolder folder;
        // Every obstacle is created for every row, so the listing taken below is the same each
        // time. The link target is relative and is resolved from the folder that holds the link.
        QVERIFY(WriteFileBytes(folder.file("plain file"), "not a folder"));
        QVERIFY(QDir(folder.path()).mkdir("folder.ini"));
        QCOMPARE(mkfifo(QFile::encodeName(folder.file("pipe.ini")).constData(), 0600), 0);
        QVERIFY(QFile::link("pipe.ini", folder.file("link to pipe.ini")));
        const QStringList entries = folderEntries(folder.path());

        const QString path = folder.file(name);
        try {
            IniWriteString(path, "Init", "User name", "admin");
            QFAIL("no error raised");
        } catch (const std::runtime_error& error) {
            const QString message = QString::fromUtf8(error.what());
            QVERIFY2(message.contains(path) && message.contains(reason), error.what());
        }
        // A refused write may not leave a temporary file behind or remove one of the obstacles.
        QCOMPARE(folderEntries(folder.path()), entries);
        struct stat status {};
        // lstat looks at the entry itself. It shows that the pipe is still a pipe and was not
        // replaced by an ordinary file of the same name.
        QCOMPARE(lstat(QFile::encodeName(folder.file("pipe.ini")).constData(), &status), 0);
        QVERIFY(S_ISFIFO(status.st_mode));
    }

    // A disk that fills up while the new text goes in: the file keeps its old text whole and
    // no half-written file is left beside it.
    void failedWriteLeavesTheFileAsItWas() {
        TestProgramFolder folder;
        QByteArray before = "[Init]\nUser name=SYSDBA\nPassword=Crypteda{ygeitzp\n\n[Other]\n";
        // The 20 lines add 930 bytes, 10 of 46 and 10 of 47, so the new text is far beyond the 256
        // bytes allowed below and its writing must break off.
        for (int i = 0; i < 20; ++i) {
            before += "Key" + QByteArray::number(i) + "=" + QByteArray(40, 'x') + "\n";
        }
        const QString path = folder.file(SettingsFileName);
        QVERIFY(WriteFileBytes(path, before));
        {
            // The old text is already on disk when the limit starts. The block ends the limit
            // again, so the second write below, with the same arguments, can succeed.
            FileSizeLimit full(256);
            QVERIFY(full.active());
            try {
                IniWriteString(SettingsFileName, "Other", "Show pack button", "1");
                QFAIL("no error raised");
            } catch (const std::runtime_error& error) {
                const QString message = QString::fromUtf8(error.what());
                QVERIFY2(message.contains(path) && message.contains(strerror(EFBIG)), error.what());
            }
        }
        QCOMPARE(FileBytes(path), before);
        QCOMPARE(folderEntries(folder.path()), QStringList{SettingsFileName});

        IniWriteString(SettingsFileName, "Other", "Show pack button", "1");
        // [Other] is the last section, so the added key simply follows the old text.
        QCOMPARE(FileBytes(path), before + "Show pack button=1\n");
        QCOMPARE(folderEntries(folder.path()), QStringList{SettingsFileName});
    }

    // The new file is the owner's alone whatever the creation mask of the process.
    void newFileIsOwnerOnlyUnderAnyUmask() {
        TestProgramFolder folder;
        // This mask takes even the owner's right to write: a file created with 0600 would come out
        // as 0400. The expected 0600 therefore has to be set explicitly after creation.
        const mode_t previous = umask(0277);
        IniWriteString(SettingsFileName, "Init", "Password", "Crypted");
        QVERIFY(WriteFileBytes(folder.file("older.ini"), "[Init]\n"));
        // Now the opposite case: the mask removes nothing and the older file is open to everyone,
        // so a mode left to chance would be too wide. The chmod is also needed because the file
        // was created under the strict mask, without write permission.
        umask(0);
        chmod(QFile::encodeName(folder.file("older.ini")).constData(), 0666);
        IniWriteString(folder.file("older.ini"), "Init", "Password", "Crypted");
        umask(previous);
        QCOMPARE(modeOf(folder.file(SettingsFileName)), 0600);
        QCOMPARE(modeOf(folder.file("older.ini")), 0600);
    }

    // In a folder a group shares (the set-group-ID bit, as the installed program's folder has
    // it), every member needs the settings: the file is the owner's and the group's, the
    // folder's group, and nobody else's.
    void fileInASharedFolderIsTheGroups() {
        TestProgramFolder folder;
        QVERIFY(chmod(QFile::encodeName(folder.path()).constData(), 02770) == 0);
        // The mask would strip all rights of the group, so 0660 can only result if the mode is set
        // explicitly. It is restored before the checks, since it applies to the whole process.
        const mode_t previous = umask(0077);
        IniWriteString(SettingsFileName, "Init", "Password", "Crypted");
        QVERIFY(WriteFileBytes(folder.file("older.ini"), "[Init]\n"));
        QVERIFY(chmod(QFile::encodeName(folder.file("older.ini")).constData(), 0644) == 0);
        IniWriteString(folder.file("older.ini"), "Init", "Password", "Crypted");
        umask(previous);
        QCOMPARE(modeOf(folder.file(SettingsFileName)), 0660);
        QCOMPARE(modeOf(folder.file("older.ini")), 0660);
        struct stat file {}, shared {};
        QCOMPARE(stat(QFile::encodeName(folder.file(SettingsFileName)).constData(), &file), 0);
        QCOMPARE(stat(QFile::encodeName(folder.path()).constData(), &shared), 0);
        // Group rights are of use only if the file belongs to the folder's group, so the mode
        // alone would not prove that the members can read it.
        QCOMPARE(file.st_gid, shared.st_gid);
    }

    // A settings file that is a link to a file elsewhere: the file it points to gets the new
    // text, and the link stays.
    void linkedFileWrittenThroughTheLink() {
        TestProgramFolder folder;
        QTemporaryDir elsewhere;
        const QString target = elsewhere.filePath("shared.ini");
        QVERIFY(WriteFileBytes(target, "[Init]\nUser name=SYSDBA\n"));
        QVERIFY(QFile::link(target, folder.file(SettingsFileName)));

        IniWriteString(SettingsFileName, "Init", "User name", "admin");

        // Putting a new file in place under the link's own name would replace the link and leave
        // the target with its old text. Link, link target and target bytes are checked separately
        // for that reason.
        QVERIFY(QFileInfo(folder.file(SettingsFileName)).isSymLink());
        QCOMPARE(QFileInfo(folder.file(SettingsFileName)).symLinkTarget(), target);
        QCOMPARE(FileBytes(target), "[Init]\nUser name=admin\n");
        // The narrow mode has to reach the real file, and no temporary file may stay in the folder
        // where that file lies.
        QCOMPARE(modeOf(target), 0600);
        QCOMPARE(folderEntries(elsewhere.path()), QStringList{"shared.ini"});
    }

    // A file that root rewrites for a user stays that user's file.
    void rewrittenFileKeepsItsOwner() {
        if (geteuid() != 0) {
            QSKIP("only root can give a file to another user");
        }
        TestProgramFolder folder;
        const QString path = folder.file(SettingsFileName);
        QVERIFY(WriteFileBytes(path, "[Init]\n"));
        // Any user and group other than root's would do. If the rewrite put a fresh file in place
        // without handing it over, it would belong to root, and the user could no longer open it
        // with mode 0600.
        QCOMPARE(chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
        IniWriteString(SettingsFileName, "Init", "User name", "admin");
        struct stat status {};
        QCOMPARE(stat(QFile::encodeName(path).constData(), &status), 0);
        QCOMPARE(int(status.st_uid), 65534);
        QCOMPARE(int(status.st_gid), 65534);
    }
};

// As no window is needed, the main made here creates only a QCoreApplication. The moc output is
// included below it because the Q_OBJECT class is declared in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TestInifiles)
#include "test_inifiles.moc"
