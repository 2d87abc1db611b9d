// The settings dialog: what it shows, what it stores on OK and keeps on Esc, its browse
// buttons, and the connection test on real databases, which leaves the program's own
// connection as it was.

#include "FbClient.h"
#include "FileWrites.h"
#include "IBFunctions_unit.h"
#include "Inifiles_unit.h"
#include "ProgramWindows.h"
#include "Strings_unit.h"
#include "TestDatabase.h"
#include "TestFiles.h"
#include "TestSupport.h"
#include "dm_unit.h"
#include "form_Setup.h"
#include "tabelix_unit.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <memory>

namespace {

// The seam of the tests that also notes the filter of each file dialog and, whenever a box
// comes up, the state of the settings dialog at that moment.
class WatchingInteraction : public RecordingInteraction {
public:
    // Gets one entry per file dialog opened, cancelled ones included, because the filter is noted
    // before the base class answers.
    QStringList filters;
    struct Moment {
        Qt::CursorShape cursor;
        QString status;
    };
    // Each box adds one entry by value, so a test can still check the cursor and status text after
    // the dialog has moved on or closed.
    QList<Moment> atBoxes;

    QString openFileName(QWidget* owner, const QString& caption, const QString& folder,
                         const QString& filter) override {
        filters.append(filter);
        return RecordingInteraction::openFileName(owner, caption, folder, filter);
    }
    void showMessage(QWidget* owner, const QString& caption, const QString& text,
                     Icon icon) override {
        // The dialog's global pointer is null after cleanup(), and a box can come up with no
        // settings dialog on screen. Such a box is still recorded by the base class but adds no
        // moment.
        if (formSetup) {
            // Taken before the base class handles the box, so it is the state the user would see
            // behind it.
            atBoxes.append({formSetup->cursor().shape(), formSetup->StatusBar1->currentMessage()});
        }
        RecordingInteraction::showMessage(owner, caption, text, icon);
    }
};

} // namespace

class TestSetup : public QObject {
    Q_OBJECT

    std::unique_ptr<TestProgramFolder> folder;
    std::unique_ptr<ProgramWindows> windows;
    // Also registered globally as a raw pointer, so it must be unregistered before it is
    // destroyed.
    std::unique_ptr<WatchingInteraction> ui;

    // No such file exists when a test starts. It appears when the test writes a key or the dialog
    // stores its settings, so its absence shows that nothing was saved.
    QString ini() const { return folder->file("tabelix.ini"); }

    // Opens the dialog from the main window's menu and runs `drive` on it while it is shown;
    // gives the dialog's result.
    int openFromMenu(const std::function<void(TformSetup*)>& drive) {
        // The call returns only after the dialog has closed, so `drive` has to end with something
        // that closes it: Esc, reject(), close() or a successful save.
        return OpenShownModal(*ui, formSetup, mainform->acServiceNastr, drive);
    }

    // The selection makes insert() replace the old text instead of adding to it. With an empty
    // field there is nothing to select and the text simply goes in.
    static void typeInto(QLineEdit* edit, const QString& text) {
        edit->setFocus();
        edit->selectAll();
        edit->insert(text); // as typed; Cyrillic cannot go through keyClicks
    }

    // Fills the six text fields and the check box, which together cover the seven stored keys,
    // with values unlike the defaults, so that storing or dropping any one of them shows.
    static void changeEveryField(TformSetup* form) {
        typeInto(form->IBServer, "10.1.2.3");
        typeInto(form->IBName, "/srv/base/другая.gdb");
        typeInto(form->UserName, "OPERATOR");
        typeInto(form->Password, "новый");
        typeInto(form->ArcExeName, "/usr/local/bin/rar");
        typeInto(form->ArcDirName, "/srv/копии/");
        // Flipped rather than set, so it differs from what the dialog loaded whichever state that
        // was.
        form->CheckBox1->setChecked(!form->CheckBox1->isChecked());
    }

private slots:
    // The folder comes first because the settings path and the default paths lie in it. The
    // recorder is registered before the windows are built, so a box raised during their creation
    // would be recorded too.
    void init() {
        folder = std::make_unique<TestProgramFolder>();
        ui = std::make_unique<WatchingInteraction>();
        SetUserInteraction(ui.get());
        windows = std::make_unique<ProgramWindows>();
    }
    // Undoes init() in reverse. The dialog is a child of the main window, so its global pointer is
    // cleared once the windows are gone; the recorder is unregistered before it is freed, and the
    // folder goes last because the others may use it until then.
    void cleanup() {
        windows.reset();
        formSetup = nullptr;
        SetUserInteraction(nullptr);
        ui.reset();
        folder.reset();
    }

    void opensFromTheMenuWithTheStartupDefaults() {
        QVERIFY(mainform->acServiceNastr->isEnabled());
        // Collected in the order title, server, database, user, password, archiver, check box,
        // backup folder; the expected list below follows the same order.
        QStringList shown;
        const int result = openFromMenu([&](TformSetup* form) {
            shown << form->windowTitle() << form->IBServer->text() << form->IBName->text()
                  << form->UserName->text() << form->Password->text() << form->ArcExeName->text()
                  << (form->CheckBox1->isChecked() ? "checked" : "unchecked")
                  << form->ArcDirName->text();
            // A failed QCOMPARE inside the callback returns from the callback only. The failure is
            // still recorded, and the test function carries on with its own checks.
            QCOMPARE(form->parentWidget(), mainform);
            QCOMPARE(form->PageControl1->currentWidget(), form->TabSheet1);
            QCOMPARE(form->PageControl1->tabText(0), QString("Подключение в БД"));
            QCOMPARE(form->PageControl1->tabText(1), QString("Прочие"));
            QCOMPARE(form->Password->echoMode(), QLineEdit::Password);
            // The style hint gives the masking character as an integer code, hence the comparison
            // with int('*').
            QCOMPARE(form->Password->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter,
                                                        nullptr, form->Password),
                     int('*'));
            // Sent to a text field rather than to the dialog, so the key has to get past the field
            // to close the window.
            QTest::keyClick(form->IBName, Qt::Key_Escape);
        });
        QCOMPARE(result, int(QDialog::Rejected));
        QCOMPARE(shown, (QStringList{"Настройки", "", folder->file("tabelix.gdb"), "SYSDBA", "", "",
                                     "checked", folder->path() + "/"}));
        // Showing the defaults must not write them: opening the dialog and leaving it creates no
        // settings file.
        QVERIFY(!QFile::exists(ini()));
        QCOMPARE(ui->texts(), QStringList{});
    }

    // The dialog itself stores "IB server" and "IB datafile", while this test writes "IB Server"
    // and "IB Datafile". The values only show up if keys are found regardless of case.
    void showsTheStoredValues() {
        // Written by hand with the start-up's spelling of the keys.
        IniWriteString(ini(), "Init", "IB Server", "db.example");
        IniWriteString(ini(), "Init", "IB Datafile", "/srv/tabelix.gdb");
        IniWriteString(ini(), "Init", "User name", "OPERATOR");
        // Has to be stored in scrambled form; a plain one would keep the dialog from opening at
        // all, as the next test shows.
        IniWriteString(ini(), "Init", "Password", CryptString("пароль"));
        IniWriteString(ini(), "Other", "Archiving application", "/opt/rar/rar");
        // The opposite of the default, which is checked, so a dialog that ignored the stored value
        // would fail here.
        IniWriteString(ini(), "Other", "Show pack button", "0");
        IniWriteString(ini(), "Other", "Archiving directory", "/srv/backups/");
        QStringList shown;
        openFromMenu([&](TformSetup* form) {
            shown << form->IBServer->text() << form->IBName->text() << form->UserName->text()
                  << form->Password->text() << form->ArcExeName->text()
                  << (form->CheckBox1->isChecked() ? "checked" : "unchecked")
                  << form->ArcDirName->text();
            form->reject();
        });
        QCOMPARE(shown, (QStringList{"db.example", "/srv/tabelix.gdb", "OPERATOR", "пароль",
                                     "/opt/rar/rar", "unchecked", "/srv/backups/"}));
    }

    // The stored text lacks the "Crypted" mark that scrambled passwords start with. The action is
    // triggered directly because no dialog comes up to drive; the only result is one message box.
    void aPasswordNotScrambledKeepsTheDialogShut() {
        IniWriteString(ini(), "Init", "Password", "tulipgate");
        mainform->acServiceNastr->trigger();
        QCOMPARE(ui->modalsOpened.size(), 0);
        QCOMPARE(ui->texts(), QStringList{"UnCryptString failed"});
    }

    void leavingWithoutOkStoresNothing_data() {
        QTest::addColumn<QString>("way");
        QTest::addColumn<bool>("withFile");
        // Two file states times three ways out give six rows.
        for (bool withFile : {false, true}) {
            const char* file = withFile ? ", settings file there" : ", no settings file";
            QTest::addRow("Esc%s", file) << "Esc" << withFile;
            QTest::addRow("button Выход (Esc)%s", file) << "button" << withFile;
            QTest::addRow("close box%s", file) << "close" << withFile;
        }
    }
    void leavingWithoutOkStoresNothing() {
        QFETCH(QString, way);
        QFETCH(bool, withFile);
        // Stays empty when there is no file. The existence check below then tells a file that was
        // never made from one made empty.
        QByteArray before;
        if (withFile) {
            // Only two of the seven keys are present, so a save would add the others and change
            // the bytes even if these two kept their values.
            IniWriteString(ini(), "Init", "User name", "SYSDBA");
            IniWriteString(ini(), "Other", "Show pack button", "1");
            before = FileBytes(ini());
        }
        const int result = openFromMenu([&](TformSetup* form) {
            changeEveryField(form);
            if (way == "Esc") {
                QTest::keyClick(form->Password, Qt::Key_Escape);
            } else if (way == "button") {
                form->findChild<QPushButton*>("BitBtn2")->click();
            } else {
                // Closing the window must count as a rejection, just as Esc and the button do.
                form->close();
            }
        });
        QCOMPARE(result, int(QDialog::Rejected));
        QCOMPARE(QFile::exists(ini()), withFile);
        QCOMPARE(FileBytes(ini()), before);
    }

    // Nothing is edited: Return in a text field is enough to save, and the defaults themselves are
    // written out.
    void okStoresAllSevenKeysInTheirOrder() {
        const int result =
            openFromMenu([](TformSetup* form) { QTest::keyClick(form->UserName, Qt::Key_Return); });
        QCOMPARE(result, int(QDialog::Accepted));
        // Compared byte for byte, which fixes the spelling of the keys, their order, the blank
        // line between the sections and the line ends. The empty password is stored as the bare
        // mark "Crypted", and the checked box as 1.
        const QByteArray expected = "[Init]\n"
                                    "IB server=\n"
                                    "IB datafile=" +
                                    folder->file("tabelix.gdb").toUtf8() +
                                    "\n"
                                    "User name=SYSDBA\n"
                                    "Password=Crypted\n"
                                    "\n"
                                    "[Other]\n"
                                    "Archiving application=\n"
                                    "Show pack button=1\n"
                                    "Archiving directory=" +
                                    folder->path().toUtf8() + "/\n";
        QCOMPARE(FileBytes(ini()), expected);
        // It carries the database password: its owner alone may read it.
        const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                          QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
        // Masks out the owner's bits; what remains must be empty, so a single group or other
        // permission fails the test.
        QCOMPARE(QFileInfo(ini()).permissions() & others, QFile::Permissions());
    }

    void okStoresWhatWasTyped() {
        QString typedPassword;
        const int result = openFromMenu([&](TformSetup* form) {
            changeEveryField(form);
            // Read back from the field, so the later check looks for the text the dialog really
            // held.
            typedPassword = form->Password->text();
            form->findChild<QPushButton*>("BitBtn1")->click();
        });
        QCOMPARE(result, int(QDialog::Accepted));
        QCOMPARE(IniReadString(ini(), "Init", "IB server", "?"), QString("10.1.2.3"));
        QCOMPARE(IniReadString(ini(), "Init", "IB datafile", "?"), QString("/srv/base/другая.gdb"));
        QCOMPARE(IniReadString(ini(), "Init", "User name", "?"), QString("OPERATOR"));
        const QString stored = IniReadString(ini(), "Init", "Password", "?");
        // Three checks belong together: the value carries the mark, does not contain the typed
        // text, and turns back into it when unscrambled.
        QVERIFY(stored.startsWith("Crypted"));
        QVERIFY(!stored.contains(typedPassword));
        QCOMPARE(UnCryptString(stored), QString("новый"));
        QCOMPARE(IniReadString(ini(), "Other", "Archiving application", "?"),
                 QString("/usr/local/bin/rar"));
        // The fallback 7 is neither stored value, so a missing key cannot pass as 0. The box
        // starts checked without a settings file and changeEveryField() flips it, which gives 0.
        QCOMPARE(IniReadInteger(ini(), "Other", "Show pack button", 7), 0);
        QCOMPARE(IniReadString(ini(), "Other", "Archiving directory", "?"), QString("/srv/копии/"));
    }

    void okWritesTheFileOnce_data() {
        QTest::addColumn<QByteArray>("before");
        QTest::newRow("no settings file") << QByteArray();
        // "TypeOrg=ЛПУ" in Windows-1251 and CR LF, as from a Windows workstation.
        QTest::newRow("a file with other keys")
            << QByteArray("[Init]\r\nIB Server=db.example\r\nTypeOrg=\xCB\xCF\xD3\r\n");
    }
    void okWritesTheFileOnce() {
        QFETCH(QByteArray, before);
        if (!before.isEmpty()) {
            QVERIFY(WriteFileBytes(ini(), before));
        }
        FileWrites writes(folder->path());
        QVERIFY(writes.watching());
        const int result = openFromMenu([&](TformSetup* form) {
            changeEveryField(form);
            QTest::keyClick(form->UserName, Qt::Key_Return);
        });
        QCOMPARE(result, int(QDialog::Accepted));
        QCOMPARE(writes.of("tabelix.ini"), 1);
        QCOMPARE(IniReadString(ini(), "Init", "IB server", "?"), QString("10.1.2.3"));
        QCOMPARE(IniReadString(ini(), "Other", "Archiving directory", "?"), QString("/srv/копии/"));
        QCOMPARE(IniReadString(ini(), "Init", "TypeOrg", ""),
                 QString(before.isEmpty() ? "" : "ЛПУ"));
    }

    // A hand-written number is reduced to 0 or 1 on saving: 5 and -1 show as checked and come back
    // as 1. Text that is no number counts as the default, so "yes" also shows as checked and comes
    // back as 1.
    void showPackButtonStoredBack_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("checked");
        QTest::addColumn<int>("storedBack");
        QTest::newRow("5 typed by hand") << "5" << true << 1;
        QTest::newRow("-1") << "-1" << true << 1;
        QTest::newRow("0") << "0" << false << 0;
        QTest::newRow("not a number: the default") << "yes" << true << 1;
    }
    void showPackButtonStoredBack() {
        QFETCH(QString, stored);
        QFETCH(bool, checked);
        QFETCH(int, storedBack);
        IniWriteString(ini(), "Other", "Show pack button", stored);
        // Starts as the wrong answer, so the comparison fails if the callback never ran.
        bool shownChecked = !checked;
        openFromMenu([&](TformSetup* form) {
            shownChecked = form->CheckBox1->isChecked();
            form->acSave->trigger();
        });
        QCOMPARE(shownChecked, checked);
        // Read as a string: an untouched "5" would still mean checked, but it is not the "1"
        // expected here.
        QCOMPARE(IniReadString(ini(), "Other", "Show pack button", "?"),
                 QString::number(storedBack));
    }

    void aPasswordTheFileCannotCarryKeepsTheDialogOpen() {
        bool stillOpen = false;
        QString shownPassword;
        const int result = openFromMenu([&](TformSetup* form) {
            // The password field is on the first page. Starting from the second makes the refused
            // save bring the first page back, which is checked below.
            form->PageControl1->setCurrentWidget(form->TabSheet2);
            typeInto(form->Password, "ключ\t密");
            QTest::keyClick(form->ArcDirName, Qt::Key_Return);
            // Return has already been handled here, so a dialog that accepted the password would
            // be hidden or have the result Accepted by now.
            stillOpen = form->isVisible() && form->result() != QDialog::Accepted;
            shownPassword = form->Password->text();
            QCOMPARE(form->PageControl1->currentWidget(), form->TabSheet1);
            QVERIFY(!QFile::exists(ini()));
            // The same dialog is corrected and saved, which shows that a refusal leaves it usable.
            // The single message expected below means this second save raises no box.
            typeInto(form->Password, "ключ");
            QTest::keyClick(form->Password, Qt::Key_Return);
        });
        QVERIFY(stillOpen);
        QCOMPARE(shownPassword, QString("ключ\t密"));
        QCOMPARE(ui->messages.size(), 1);
        QCOMPARE(ui->messages[0].caption, QString("Ошибка"));
        QCOMPARE(ui->messages[0].icon, Interaction::Icon::Error);
        // Only the offending characters are listed. The tab, which cannot be seen, appears as its
        // code U+0009, the Chinese character appears as itself, and the four Cyrillic letters are
        // not mentioned because they can be stored.
        QCOMPARE(ui->messages[0].text,
                 QString("Пароль содержит символы, которые нельзя сохранить в файле настроек: "
                         "U+0009, 密"));
        QCOMPARE(result, int(QDialog::Accepted));
        QCOMPARE(UnCryptString(IniReadString(ini(), "Init", "Password", "?")), QString("ключ"));
    }

    void aSettingsFileThatCannotBeWrittenKeepsTheDialogOpen() {
        // A directory cannot be opened as a file for writing, whatever rights the user running the
        // test has, so the failure does not depend on permissions.
        QVERIFY(QDir(folder->path()).mkdir("tabelix.ini")); // a folder in the file's place
        bool stillOpen = false;
        const int result = openFromMenu([&](TformSetup* form) {
            QTest::keyClick(form->UserName, Qt::Key_Return);
            stillOpen = form->isVisible();
            // The failed save leaves the dialog open, so the callback has to close it.
            form->reject();
        });
        QVERIFY(stillOpen);
        QCOMPARE(result, int(QDialog::Rejected));
        QCOMPARE(ui->messages.size(), 1);
        // Only the start is compared, since the path and the reason that may follow vary between
        // runs.
        QVERIFY2(ui->messages[0].text.startsWith("Не удалось записать файл настроек"),
                 qPrintable(ui->messages[0].text));
    }

    void browsingForTheArchiverShowsEveryFile() {
        // One answer for two clicks: the first click picks this name, and the second finds the
        // queue empty and is cancelled.
        ui->fileNames << "/opt/rar/rar";
        QStringList picked;
        openFromMenu([&](TformSetup* form) {
            auto* button = form->findChild<QToolButton*>("ArcExeNameButton");
            QVERIFY(!button->accessibleName().isEmpty());
            button->click();
            picked << form->ArcExeName->text();
            button->click(); // cancelled: the name stays
            picked << form->ArcExeName->text();
            form->reject();
        });
        QCOMPARE(picked, (QStringList{"/opt/rar/rar", "/opt/rar/rar"}));
        // The cancelled dialog counts as well, so two filters are noted.
        QCOMPARE(ui->filters.size(), 2);
        QCOMPARE(QtFileFilter(ui->filters[0]), QString("Все файлы (*)"));
    }

    void browsingForTheBackupFolder() {
        // Queued without a trailing slash, which the dialog has to add. The second click is
        // cancelled and must neither clear the field nor add another slash.
        ui->folders << "/srv/backups";
        QStringList picked;
        openFromMenu([&](TformSetup* form) {
            auto* button = form->findChild<QToolButton*>("ArcDirNameButton");
            button->click();
            picked << form->ArcDirName->text();
            button->click();
            picked << form->ArcDirName->text();
            // Saving shows that the slash reaches the settings file as well as the field.
            form->acSave->trigger();
        });
        // Chosen folders end in the separator, as the default does.
        QCOMPARE(picked, (QStringList{"/srv/backups/", "/srv/backups/"}));
        QCOMPARE(IniReadString(ini(), "Other", "Archiving directory", "?"),
                 QString("/srv/backups/"));
    }

    void anEmptyFileNameIsNotTried() {
        // A placeholder the dialog would not show, so the empty status expected below must really
        // have been read from the status bar.
        QString status = "?";
        openFromMenu([&](TformSetup* form) {
            form->IBName->clear();
            QTest::keyClick(form->IBName, Qt::Key_F2); // the key its caption names
            status = form->StatusBar1->currentMessage();
            form->reject();
        });
        QCOMPARE(ui->messages.size(), 1);
        QCOMPARE(ui->messages[0].text, QString("Не задано имя файла данных!"));
        QCOMPARE(ui->messages[0].caption, QString("Ошибка"));
        QCOMPARE(ui->messages[0].icon, Interaction::Icon::Error);
        // An empty status bar means no attempt was made: a tried connection leaves a text ending
        // in OK or in an error.
        QCOMPARE(status, QString());
    }

    // The program works on one database with work pending; the dialog tests another one,
    // reached either way, then a wrong password, and is left with Esc.
    void testLeavesTheProgramsConnectionAsItWas_data() {
        QTest::addColumn<DatabaseWay>("way");
        for (DatabaseWay way : {DatabaseWay::Embedded, DatabaseWay::Tcp}) {
            QTest::newRow(WayName(way)) << way;
        }
    }
    void testLeavesTheProgramsConnectionAsItWas() {
        QFETCH(DatabaseWay, way);
        // The database the program itself is working on, kept apart from the one typed into the
        // dialog so that the two connections cannot be confused.
        TestDatabase program(DatabaseWay::Embedded, folder->path(), "program.gdb");
        QVERIFY(ConnectDatabase(program.connectionName(), dm->IBDB, program.user(),
                                program.password()));
        QVERIFY(ExecuteSql(dm->IBDB, "create table pending (n integer)", true));
        // Left uncommitted on purpose. The open transaction is what the connection test might
        // disturb, and the next line makes sure it is there.
        QVERIFY(ExecuteSql(dm->IBDB, "insert into pending values (1)", false));
        QVERIFY(dm->IBTransaction1.inTransaction());

        TestDatabase tested(way, folder->path(), "tested.gdb");
        // The engine inside the program takes any user: there a missing file fails.
        const QString failing = way == DatabaseWay::Tcp ? tested.path() : folder->file("no.gdb");
        QStringList statuses;
        QList<Qt::CursorShape> cursors;
        const int result = openFromMenu([&](TformSetup* form) {
            typeInto(form->IBServer, tested.server());
            typeInto(form->IBName, tested.path());
            typeInto(form->UserName, tested.user());
            typeInto(form->Password, tested.password());
            // The first attempt goes through the button and the second through the action, so both
            // routes are covered.
            form->findChild<QPushButton*>("BitBtn3")->click();
            statuses << form->StatusBar1->currentMessage();
            cursors << form->cursor().shape();

            typeInto(form->IBName, failing);
            typeInto(form->Password, "wrong password");
            form->acTestConnect->trigger();
            statuses << form->StatusBar1->currentMessage();
            cursors << form->cursor().shape();
            QTest::keyClick(form->IBName, Qt::Key_Escape);
        });
        QCOMPARE(result, int(QDialog::Rejected));
        QCOMPARE(statuses, (QStringList{"Соединение с " + tested.path() + ": OK",
                                        "Соединение с " + failing + ": Ошибка!"}));
        // Read after each attempt: the wait pointer must be gone after success and after failure
        // alike.
        QCOMPARE(cursors, (QList<Qt::CursorShape>{Qt::ArrowCursor, Qt::ArrowCursor}));

        // The first test came through without a box; the failing one showed the engine's
        // refusal while the dialog waited with its wait pointer and its status text.
        QCOMPARE(ui->messages.size(), 1);
        QVERIFY2(ui->messages[0].text.startsWith("Ошибка открытия базы данных:"),
                 qPrintable(ui->messages[0].text));
        QCOMPARE(ui->atBoxes.size(), 1);
        QCOMPARE(ui->atBoxes[0].cursor, Qt::WaitCursor);
        QCOMPARE(ui->atBoxes[0].status, QString("Попытка соединения..."));

        // From here on the program's own connection is checked: still open, still on its own file
        // and still inside the same work.
        QVERIFY(dm->IBDB.connected());
        QCOMPARE(dm->IBDB.databaseName, program.connectionName());
        QVERIFY(dm->IBTransaction1.inTransaction());
        // The row was never committed, so finding it shows that the transaction was not rolled
        // back and that the query runs on the original connection.
        QCOMPARE(QueryColumn(dm->IBDB, "select count(*) from pending"), QStringList{"1"});
        // Testing a connection must leave the program's database without this table.
        QVERIFY(!TableExists(dm->IBDB, "rp_rep"));
        QVERIFY(!QFile::exists(ini()));
    }

    void testOfTheDatabaseTheProgramHoldsWithTheDefaults() {
        // Named as the dialog's default file, so the test needs nothing typed: the fields already
        // point at the database the program has open.
        TestDatabase program(DatabaseWay::Embedded, folder->path(), "tabelix.gdb");
        QVERIFY(ConnectDatabase(program.connectionName(), dm->IBDB, program.user(),
                                program.password()));
        QString status;
        openFromMenu([&](TformSetup* form) {
            QTest::keyClick(form->UserName, Qt::Key_F2);
            status = form->StatusBar1->currentMessage();
            form->reject();
        });
        QCOMPARE(ui->texts(), QStringList{});
        QCOMPARE(status, "Соединение с " + folder->file("tabelix.gdb") + ": OK");
        QVERIFY(dm->IBDB.connected());
        // A query that needs no tables of its own, run to show that the connection still works and
        // is not merely flagged as connected.
        QCOMPARE(QueryColumn(dm->IBDB, "select 1 from rdb$database"), QStringList{"1"});
    }

    void testOfAMissingFileWaitsAndSaysSo() {
        const QString missing = folder->file("missing.gdb");
        QString status;
        openFromMenu([&](TformSetup* form) {
            // The server field stays empty, as by default, so the name is taken as a local file.
            typeInto(form->IBName, missing);
            form->acTestConnect->trigger();
            status = form->StatusBar1->currentMessage();
            QCOMPARE(form->cursor().shape(), Qt::ArrowCursor);
            form->reject();
        });
        QCOMPARE(status, "Соединение с " + missing + ": Ошибка!");
        QCOMPARE(ui->messages.size(), 1);
        QVERIFY(ui->messages[0].text.startsWith("Ошибка открытия базы данных:"));
        QCOMPARE(ui->atBoxes.size(), 1);
        QCOMPARE(ui->atBoxes[0].cursor, Qt::WaitCursor);
        QCOMPARE(ui->atBoxes[0].status, QString("Попытка соединения..."));
        // A failed attempt must not leave a new database file behind.
        QVERIFY(!QFile::exists(missing));
    }

    void browsingForTheDatabaseTestsWhatTheFieldHolds() {
        TestDatabase picked(DatabaseWay::Embedded, folder->path(), "picked.gdb");
        // Only the first click gets an answer. The second is cancelled, but the name then in the
        // field is still tried.
        ui->fileNames << picked.path();
        QStringList statuses;
        QString name;
        openFromMenu([&](TformSetup* form) {
            auto* button = form->findChild<QToolButton*>("IBNameButton");
            button->click(); // picked: tried at once
            statuses << form->StatusBar1->currentMessage();
            // Typed between the clicks, so the second result shows whether the field's present
            // text is tried or the file picked earlier.
            typeInto(form->IBName, folder->file("absent.gdb"));
            button->click(); // cancelled: the name in the field is tried
            statuses << form->StatusBar1->currentMessage();
            name = form->IBName->text();
            form->reject();
        });
        // The list is built from one entry plus an identical one: both clicks, the cancelled one
        // too, ask for the same filter.
        QCOMPARE(ui->filters, QStringList{"Файлы InterBase|*.gdb"} << "Файлы InterBase|*.gdb");
        QCOMPARE(statuses,
                 (QStringList{"Соединение с " + picked.path() + ": OK",
                              "Соединение с " + folder->file("absent.gdb") + ": Ошибка!"}));
        QCOMPARE(name, folder->file("absent.gdb"));
        // No "Попытка соединения..." and no wait pointer when browsing.
        QCOMPARE(ui->atBoxes.size(), 1);
        QCOMPARE(ui->atBoxes[0].cursor, Qt::ArrowCursor);
        // The only box comes from the failing second attempt. At that moment the status bar still
        // shows the result of the first, since the new result is written only after the box.
        QCOMPARE(ui->atBoxes[0].status, "Соединение с " + picked.path() + ": OK");
    }
};

// Creates the application object that widgets need before the test object is made, then runs the
// private slots, calling init() and cleanup() around each test and each data row.
QTEST_MAIN(TestSetup)
#include "test_setup.moc"
