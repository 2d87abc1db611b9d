// The main window: its start-up sequence on reachable and unreachable databases, its menu and
// keys, the minimise pattern and the general error handler.

#include "IBFunctions_unit.h"
#include "Inifiles_unit.h"
#include "ModalForm.h"
#include "ProgramWindows.h"
#include "StatusBar.h"
#include "Strings_unit.h"
#include "TabelixApplication.h"
#include "TestDatabase.h"
#include "TestSupport.h"
#include "Version_unit.h"
#include "dm_unit.h"
#include "form_AboutProgram.h"
#include "form_BackupRestore.h"
#include "form_File146Razdel1.h"
#include "form_LpuInfo.h"
#include "form_Setup.h"
#include "form_SpisokRazdel1.h"
#include "form_ViewLpu.h"
#include "form_ViewSmo.h"
#include "tabelix_unit.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QHash>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QSet>
#include <QStandardPaths>
#include <QTest>
#include <memory>

namespace {

// "Menu / Submenu / Item", as the menu bar shows the way to an action.
QString MenuPath(QAction* action) {
    // The '&' marks a mnemonic letter in the text, so it is taken out to give the name a person
    // reads.
    QStringList names{QString(action->text()).remove('&')};
    QObject* menu = nullptr;
    // An action may be attached to other objects than menus, so only a QMenu counts; if there were
    // several, the last would win. An action placed straight on the menu bar finds none, since
    // QMenuBar is not a QMenu, and its path is its own name alone, as with "Выход".
    for (QObject* o : action->associatedObjects()) {
        if (qobject_cast<QMenu*>(o)) {
            menu = o;
        }
    }
    for (QObject* p = menu; p; p = p->parent()) {
        auto* shown = qobject_cast<QMenu*>(p);
        if (!shown) {
            break;
        }
        names.prepend(QString(shown->title()).remove('&'));
    }
    return names.join(" / ");
}

} // namespace

class TestStartup : public QObject {
    Q_OBJECT

    std::unique_ptr<TestProgramFolder> folder;
    // Declared after the folder, so that it is also destroyed before it if cleanup has not run.
    std::unique_ptr<ProgramWindows> windows;

    // This makes the windows without showing them; a test that needs the start-up sequence calls
    // mainform->show() afterwards.
    void startProgram() { windows = std::make_unique<ProgramWindows>(); }
    // Only the top level is listed, sorted by name, so "arh/in" and "arh/out" do not appear here.
    QStringList folders() const {
        return QDir(folder->path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    }
    // The caption the main window takes once the database is open. Before that, or when the
    // opening fails, it is the first sentence alone, without the version.
    static QString versionCaption() {
        return "Ведение отчетных форм для обмена с ВТКУ. Версия программы : " +
               VersionInfoValue(3) + " от " + VersionInfoValue(4);
    }

private slots:
    void init() { folder = std::make_unique<TestProgramFolder>(); }
    void cleanup() {
        // The windows go first, while the folder they work in still exists.
        windows.reset();
        folder.reset();
    }

    void startsOnItsOwnDatabaseWithoutSettings() {
        TestDatabase file(DatabaseWay::Embedded, folder->path(), "tabelix.gdb");
        startProgram();
        mainform->show(); // the start-up runs when the window is first shown
        QCOMPARE(folder->ui().messages.size(), 0);
        QCOMPARE(ConnectionName, folder->file("tabelix.gdb"));
        QCOMPARE(ConnectionUser, QString("SYSDBA"));
        QCOMPARE(ConnectionPassword, QString()); // none is built in; the engine needs none
        QVERIFY(dm->IBDB.connected());
        QCOMPARE(mainform->windowTitle(), versionCaption());
        QVERIFY(VersionInfoValue(3).count('.') >= 2);
        for (const char* name : {"in", "out", "arh", "arh/in", "arh/out", "backup"}) {
            QVERIFY2(QDir(folder->file(name)).exists(), name);
        }
        const QStringList log = folder->logTexts("tabelix.log");
        QVERIFY(log.contains("Проверка структуры таблиц базы данных... Успешно"));
        QCOMPARE(log.last(), "Версия программы: " + VersionInfoValue(3));
        QVERIFY(!QFile::exists(folder->file("tabelix.ini")));
        QVERIFY(TableExists(dm->IBDB, "rp_rep"));

        mainform->FormShow(); // existing folders are left as they are
        QCOMPARE(folders(), (QStringList{"arh", "backup", "in", "out"}));
    }

    // A database a restore left beside an unfinished file, or left shut down, is not opened
    // without a word; a shut-down one gets no maintenance, which would change it.
    void databaseAfterAnInterruptedRestoreIsTold_data() {
        QTest::addColumn<bool>("shutDown");
        QTest::newRow("an unfinished restore beside it") << false;
        QTest::newRow("shut down") << true;
    }
    void databaseAfterAnInterruptedRestoreIsTold() {
        QFETCH(bool, shutDown);
        const QString gfix = QStandardPaths::findExecutable("gfix");
        // Only the row with the shut-down database needs gfix; the other one runs without it.
        if (shutDown && gfix.isEmpty()) {
            QSKIP("gfix (firebird3.0-utils) is not installed");
        }
        // The helper that makes the database lives only inside the block below, so it is finished
        // with the file before gfix or the program opens it. The file itself stays.
        const QString path = folder->file("tabelix.gdb");
        { TestDatabase file(DatabaseWay::Embedded, folder->path(), "tabelix.gdb"); }
        // An empty file is enough: the message is expected to name it because it exists, whatever
        // it holds.
        QFile old(folder->file("tabelix.old"));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.close();
        if (shutDown) {
            QProcess shut;
            // The "single" mode still admits one connection, which is why the program is expected
            // to connect below; "-force 0" shuts the database down without waiting.
            shut.start(gfix, {"-user", "SYSDBA", "-shut", "single", "-force", "0", path});
            QVERIFY(shut.waitForFinished(30000));
            QCOMPARE(shut.exitCode(), 0);
        } else {
            // The mark of an unfinished restore is the database's full path with ".restoring"
            // added, here "tabelix.gdb.restoring". It is closed at the end of this branch, before
            // the program starts.
            QFile restoring(path + ".restoring");
            QVERIFY(restoring.open(QIODevice::WriteOnly));
        }
        startProgram();
        mainform->show();
        // Both states give one message and no more, and the start-up then goes on to the end, as
        // the full caption below shows.
        QCOMPARE(folder->ui().messages.size(), 1);
        const QString text = folder->ui().messages[0].text;
        QVERIFY2(text.contains(shutDown ? "не переведена в рабочий режим" : path + ".restoring"),
                 qPrintable(text));
        QVERIFY2(text.contains(folder->file("tabelix.old")), qPrintable(text));
        QVERIFY(folder->logTexts("tabelix.log").contains(text));
        QVERIFY(dm->IBDB.connected());
        // the maintenance made its tables only where the database is online
        QCOMPARE(TableExists(dm->IBDB, "rp_rep"), !shutDown);
        QCOMPARE(mainform->windowTitle(), versionCaption());
    }

    void unreachableDatabaseStopsAfterTheMessage() {
        // No database is made in the folder, so the default one cannot be opened.
        startProgram();
        mainform->show();
        // The first message comes from the attempt to connect and carries the engine's reason; the
        // second is the main window's own advice. Only the second one goes to the log.
        QCOMPARE(folder->ui().messages.size(), 2);
        QVERIFY(folder->ui().messages[0].text.startsWith("Ошибка открытия базы данных:"));
        const QString text = "Ошибка открытия базы данных!!! Проверьте наличие базы данных, "
                             "настройки, имя пользователя и пароль";
        QCOMPARE(folder->ui().messages[1].text, text);
        QCOMPARE(folder->ui().messages[1].owner, mainform);
        QCOMPARE(mainform->windowTitle(), QString("Ведение отчетных форм для обмена с ВТКУ"));
        // The working folders are made only after a connection, so a failed start leaves the
        // folder without them.
        QVERIFY(folders().isEmpty());
        QCOMPARE(folder->logTexts("tabelix.log"), QStringList{text});
        QVERIFY(mainform->isVisible());
    }

    void connectsOverTcpWithTheDialogsSpelling() {
        TestDatabase file(DatabaseWay::Tcp, folder->path());
        // The settings are written before the windows are made, so that the start-up finds them.
        IniWriteString("tabelix.ini", "Init", "IB server", file.server());
        IniWriteString("tabelix.ini", "Init", "IB datafile", file.path());
        IniWriteString("tabelix.ini", "Init", "User name", file.user());
        // The settings hold the password scrambled, and the check of ConnectionPassword below
        // shows that the start-up turns it back to the plain one.
        IniWriteString("tabelix.ini", "Init", "Password", CryptString(file.password()));
        startProgram();
        mainform->show();
        QCOMPARE(folder->ui().texts(), QStringList{});
        // Server and file are joined by a colon: a server "host" and a file "/data/a.gdb" give
        // "host:/data/a.gdb".
        QCOMPARE(ConnectionName, file.server() + ":" + file.path());
        QCOMPARE(ConnectionPassword, file.password());
        QCOMPARE(mainform->windowTitle(), versionCaption());
        QVERIFY(TableExists(dm->IBDB, "smo"));
    }

    void scrambledPasswordMissingItsMarker() {
        // This value never went through CryptString, so UnCryptString rejects it. The error ends
        // the start-up before any attempt to connect: there is one message, no connection error
        // and no folders, yet the window stays open.
        IniWriteString("tabelix.ini", "Init", "Password", "tulipgate");
        startProgram();
        mainform->show();
        QCOMPARE(folder->ui().texts(), QStringList{"UnCryptString failed"});
        QVERIFY(!dm->IBDB.connected());
        QVERIFY(folders().isEmpty());
        QVERIFY(mainform->isVisible());
    }

    // Every item of the menu: where it stands, its key, and the window it opens over the main
    // window on a working database (the recovery asks first, and "Выход" ends the program:
    // both are tried elsewhere).
    void menuItems_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QKeySequence>("key");
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("title");
        const auto row = [](const char* item, const char* path, QKeySequence key,
                            const char* window, const char* title) {
            QTest::newRow(item) << item << path << key << window << title;
        };
        row("acSpravLpu", "Справочники / Лечебные учреждения", {}, "TformViewLpu",
            "Лечебные учреждения Тальминской области");
        row("acSpravSmo", "Справочники / Страховые компании Тальминской области", {},
            "TformViewSmo", "Страховые компании Тальминской области");
        row("acEnterRazdel1", "Ввод данных / Приказ № 146 / Раздел I", QKeySequence(Qt::Key_F1),
            "TformSpisokRazdel1", "Список введенных отчетов по разделу I");
        row("acFile146_1", "Отчеты / Файл(отчет) для ВТКУ / Приказ № 146 / Раздел I",
            QKeySequence(Qt::Key_F2), "Tformfile146Razdel1",
            "Создание файла(отчета) для ВТКУ Раздел 1");
        row("acServiceLpu", "Сервис / Данные об ЛПУ(СМО)", {}, "TformLpuInfo",
            "Данные об ЛПУ(СМО)");
        row("acServiceNastr", "Сервис / Настройки", {}, "TformSetup", "Настройки");
        row("acRecoverExecute", "Сервис / Восстановление после сбоя", {}, "", "");
        row("acBackupRestore", "Сервис / Резервное копирование и восстановление", {},
            "TformBackupRestore", "Резервное копирование и восстановление");
        row("acAboutProgram", "Помощь / О программе", {}, "TformAboutProgram", "О программе");
        row("acExit", "Выход", QKeySequence(Qt::Key_Escape), "", "");
    }
    void menuItems() {
        QFETCH(QString, item);
        QFETCH(QString, path);
        QFETCH(QKeySequence, key);
        QFETCH(QString, window);
        QFETCH(QString, title);
        TestDatabase file(DatabaseWay::Embedded, folder->path(), "tabelix.gdb");
        startProgram();
        mainform->show(); // the start-up connects
        QVERIFY2(folder->ui().messages.isEmpty(), qPrintable(folder->ui().texts().join('\n')));
        const QHash<QString, QAction*> items = {
            {"acSpravLpu", mainform->acSpravLpu},
            {"acSpravSmo", mainform->acSpravSmo},
            {"acEnterRazdel1", mainform->acEnterRazdel1},
            {"acFile146_1", mainform->acFile146_1},
            {"acServiceLpu", mainform->acServiceLpu},
            {"acServiceNastr", mainform->acServiceNastr},
            {"acRecoverExecute", mainform->acRecoverExecute},
            {"acBackupRestore", mainform->acBackupRestore},
            {"acAboutProgram", mainform->acAboutProgram},
            {"acExit", mainform->acExit},
        };
        QAction* action = items.value(item);
        QVERIFY(action);
        QCOMPARE(MenuPath(action), path);
        QCOMPARE(action->shortcut(), key);
        QVERIFY(action->isEnabled());
        if (window.isEmpty()) {
            return;
        }
        QPointer<QDialog> opened;
        QWidget* owner = nullptr;
        QString shownTitle;
        folder->ui().modalDrivers << [&](QDialog* dialog) {
            opened = dialog;
            owner = dialog->parentWidget();
            shownTitle = dialog->windowTitle();
            return int(QDialog::Rejected);
        };
        action->trigger();
        QVERIFY(opened);
        QCOMPARE(QString(opened->metaObject()->className()), window);
        QCOMPARE(owner, mainform);
        QCOMPARE(shownTitle, title);
        QVERIFY(folder->ui().modalDrivers.isEmpty());
        QTRY_VERIFY(!opened); // the window lives for this opening only
        // and the program's pointer to it is let go with it
        const QHash<QString, const void*> instances = {
            {"TformViewLpu", formViewLpu},
            {"TformViewSmo", formViewSmo},
            {"TformSpisokRazdel1", formSpisokRazdel1},
            {"Tformfile146Razdel1", formfile146Razdel1},
            {"TformLpuInfo", formLpuInfo},
            {"TformSetup", formSetup},
            {"TformBackupRestore", formBackupRestore},
            {"TformAboutProgram", formAboutProgram},
        };
        QVERIFY(instances.contains(window));
        QCOMPARE(instances.value(window), nullptr);
    }

    void menuBarAndStatusBar() {
        startProgram();
        QVERIFY(mainform->menuBar()->actions().contains(mainform->acExit));
        // Every menu of the bar opens from the keyboard, each by a letter of its own.
        QSet<QKeySequence> mnemonics;
        for (QAction* item : mainform->menuBar()->actions()) {
            const QKeySequence mnemonic = QKeySequence::mnemonic(item->text());
            QVERIFY2(!mnemonic.isEmpty(), qPrintable(item->text()));
            mnemonics.insert(mnemonic);
        }
        // Equal mnemonics fall together in the set, so two menus sharing a letter would make it
        // one smaller than the bar.
        QCOMPARE(mnemonics.size(), mainform->menuBar()->actions().size());
        // The window is not shown in this test, so isVisible would be false for any part of it;
        // isHidden tells that the bar itself was hidden.
        QVERIFY(mainform->StatusBar2->isHidden());
        QCOMPARE(mainform->StatusBar2->panelCount(), 2);
    }

    void escEndsTheProgram() {
        startProgram();
        mainform->show();
        // A shortcut works only in an active window, so the key is pressed after the window is
        // really on screen and activated.
        QVERIFY(QTest::qWaitForWindowExposed(mainform));
        mainform->activateWindow();
        QTest::keyClick(mainform, Qt::Key_Escape);
        QTRY_VERIFY(!mainform->isVisible());
    }

    void minimisingAModalWindowMinimisesTheProgram() {
        startProgram();
        mainform->show();
        // The form is on the stack with mainform as its parent. It is destroyed at the end of the
        // test, before cleanup destroys the parent, so it is not deleted twice.
        TModalForm form(mainform);
        // Shown with show() and not run as a modal dialog, which would hold the test here until it
        // closed.
        form.show();
        form.setWindowState(Qt::WindowMinimized);
        QTRY_VERIFY(mainform->isMinimized());
        form.setWindowState(Qt::WindowNoState);
    }

    void modalWindowLivesForOneOpening() {
        startProgram();
        TModalForm* form = nullptr;
        QPointer<TModalForm> seen;
        folder->ui().modalDrivers << [&](QDialog* dialog) {
            seen = qobject_cast<TModalForm*>(dialog);
            return int(QDialog::Accepted);
        };
        // The driver's answer comes back as the result, and the variable is null again at once,
        // though the window itself lives a little longer.
        QCOMPARE(ShowModalForm(form, mainform), int(QDialog::Accepted));
        QVERIFY(form == nullptr);
        QVERIFY(seen);
        QCOMPARE(seen->parentWidget(), mainform);
        QTRY_VERIFY(!seen); // released once its pending messages are handled
    }

    // A window opened anew from inside its own opening: each opening releases its own window
    // and the variable is the outer one's again until the outer opening ends.
    void nestedOpeningsReleaseTheirOwnWindows() {
        startProgram();
        TModalForm* form = nullptr;
        QPointer<TModalForm> outer;
        QPointer<TModalForm> inner;
        TModalForm* afterInner = nullptr;
        // The inner driver is added only when the outer window is open, so the nested opening is
        // the one that takes it. The two return different results, so that the outer call cannot
        // pass by returning the inner one's answer.
        folder->ui().modalDrivers << [&](QDialog* dialog) {
            outer = qobject_cast<TModalForm*>(dialog);
            folder->ui().modalDrivers << [&](QDialog* second) {
                inner = qobject_cast<TModalForm*>(second);
                return int(QDialog::Accepted);
            };
            ShowModalForm(form, mainform);
            // Read after the inner window has closed and before the outer one does: the variable
            // must point to the outer window here, not be null.
            afterInner = form;
            return int(QDialog::Rejected);
        };
        QCOMPARE(ShowModalForm(form, mainform), int(QDialog::Rejected));
        // Both windows still exist at this point, since their deletion waits for the event loop
        // that QTRY_VERIFY runs below.
        QVERIFY(outer && inner && outer != inner);
        QCOMPARE(afterInner, outer.data());
        QVERIFY(form == nullptr);
        QTRY_VERIFY(!outer && !inner);
    }

    // Qt's own boxes and dialogs speak Russian with the rest of the interface.
    void qtTextsAreRussian() {
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QString("Отмена"));
        QMessageBox box(QMessageBox::Question, "Вопрос", "Текст",
                        QMessageBox::Ok | QMessageBox::Cancel | QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(box.button(QMessageBox::Cancel)->text(), QString("Отмена"));
        QCOMPARE(box.button(QMessageBox::Yes)->text(), QString("&Да"));
        QCOMPARE(box.button(QMessageBox::No)->text(), QString("&Нет"));

        QFileDialog dialog(nullptr, "Выбор файла");
        // The labels and buttons looked up below belong to Qt's own dialog; a native one would not
        // have them to find.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setFileMode(QFileDialog::ExistingFile);
        QCOMPARE(dialog.findChild<QLabel*>("lookInLabel")->text(), QString("Перейти к:"));
        QCOMPARE(dialog.findChild<QLabel*>("fileNameLabel")->text(), QString("&Имя файла:"));
        auto* buttons = dialog.findChild<QDialogButtonBox*>("buttonBox");
        QCOMPARE(buttons->button(QDialogButtonBox::Open)->text(), QString("&Открыть"));
        QCOMPARE(buttons->button(QDialogButtonBox::Cancel)->text(), QString("Отмена"));
    }

    void errorEscapingAHandlerIsShown() {
        class Faulty : public QObject {
        public:
            // Only the User event throws; the others are handled as usual.
            bool event(QEvent* e) override {
                if (e->type() == QEvent::User) {
                    throw std::runtime_error("Что-то сломалось");
                }
                return QObject::event(e);
            }
        } faulty;
        // The event is posted, not handed to the object directly, so that it passes through the
        // application's delivery, where the error must be caught. The queue owns the event and
        // deletes it.
        QCoreApplication::postEvent(&faulty, new QEvent(QEvent::User));
        // The delivery happens here. An exception that got through would leave this call and fail
        // the test before the comparison.
        QCoreApplication::processEvents();
        QCOMPARE(folder->ui().texts(), QStringList{"Что-то сломалось"});
    }
};

int main(int argc, char** argv) {
    // The program's own application class is used, and made before the tests, since no Qt widget
    // can exist without an application object.
    TabelixApplication application(argc, argv);
    TestStartup test;
    // The result is the number of failed tests, so 0 means that none failed.
    return QTest::qExec(&test, argc, argv);
}

#include "test_startup.moc"
