#include "DesktopInteraction.h"
#include "Interaction.h"
#include "TestFiles.h"
#include "TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QStandardPaths>
#include <QTimer>
#include <QtTest>
#include <fcntl.h>
#include <unistd.h>

namespace {

// A stand-in program that writes the targets of its open descriptors above 2, one a line,
// into the file it is given, and then ends.
const char* const FdLister = "out=\"$1\"\n"
                             "for fd in /proc/$$/fd/*; do\n"
                             "  n=${fd##*/}\n"
                             "  [ \"$n\" -gt 2 ] && readlink \"$fd\"\n"
                             "done > \"$out.tmp\"\n"
                             "mv \"$out.tmp\" \"$out\"\n";

} // namespace

class TestInteraction : public QObject {
    Q_OBJECT

private slots:
    // The desktop's seam is the program's own, as a program with windows makes it.
    void initTestCase() { UseDesktopInteraction(); }

    void fileFilter_data() {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("expected");
        QTest::newRow("one pair") << "Файлы DBF|*.dbf"
                                  << "Файлы DBF (*.dbf)";
        // Pairs are joined by ";;" and "*.*" becomes "*", so that names without a dot match too.
        QTest::newRow("several pairs") << "Файлы DBF|*.dbf|Все файлы|*.*"
                                       << "Файлы DBF (*.dbf);;Все файлы (*)";
        QTest::newRow("several patterns in one pair") << "Резервные копии|*.gbk;*.fbk"
                                                      << "Резервные копии (*.gbk *.fbk)";
        QTest::newRow("empty filter") << ""
                                      << "";
    }
    void fileFilter() {
        QFETCH(QString, filter);
        QFETCH(QString, expected);
        QCOMPARE(QtFileFilter(filter), expected);
    }

    void installedSeamAnswers() {
        {
            TestProgramFolder folder;
            QCOMPARE(&UserInteraction(), &folder.ui());
            // One answer for two questions: the first ask() uses it up, the second finds the list
            // empty and gets No.
            folder.ui().answers = {Interaction::Button::Yes};
            const QList<Interaction::Button> yesNo = {Interaction::Button::Yes,
                                                      Interaction::Button::No};
            QCOMPARE(UserInteraction().ask(nullptr, "Вопрос", "Удалить?",
                                           Interaction::Icon::Question, yesNo),
                     Interaction::Button::Yes);
            // Nobody answers the next one: it is closed, not left waiting.
            QCOMPARE(UserInteraction().ask(nullptr, "Вопрос", "Удалить?",
                                           Interaction::Icon::Question, yesNo),
                     Interaction::Button::No);
            QCOMPARE(UserInteraction().openFileName(nullptr, "", "", "Файлы DBF|*.dbf"), "");
            QDialog dialog;
            // No driver is queued, so the dialog comes back rejected at once, but it is still
            // recorded in modalsOpened.
            QCOMPARE(UserInteraction().execModal(&dialog), int(QDialog::Rejected));
            QCOMPARE(folder.ui().modalsOpened, QList<QDialog*>{&dialog});
        }
        QVERIFY(dynamic_cast<DesktopInteraction*>(&UserInteraction()) != nullptr);
        QVERIFY(dynamic_cast<RecordingInteraction*>(&UserInteraction()) == nullptr);
    }

    // A box that says "Нажмите любую клавишу..." closes on any key; another only on its
    // buttons' keys.
    void anyKeyClosesABoxThatSaysSo_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("closes");
        QTest::newRow("says any key") << "Данные сохранены. Нажмите любую клавишу..." << true;
        QTest::newRow("an ordinary box") << "Ошибка записи" << false;
    }
    void anyKeyClosesABoxThatSaysSo() {
        QFETCH(QString, text);
        QFETCH(bool, closes);
        bool pressed = false;
        bool stillOpen = false;
        // showMessage() blocks until the box closes, so the key press is queued beforehand and
        // runs in the box's own event loop.
        QTimer::singleShot(0, [&] {
            QWidget* box = QApplication::activeModalWidget();
            // QVERIFY would only leave the lambda, with the box still open and showMessage()
            // waiting; this ends the run instead.
            QTEST_ASSERT(box);
            // The key goes where the keyboard would send it: to the focused button, or to the box
            // when nothing in it has the focus.
            QTest::keyClick(box->focusWidget() ? box->focusWidget() : box, Qt::Key_X);
            pressed = true;
            stillOpen = box->isVisible();
            // An ordinary box ignores X, so Escape closes it; otherwise showMessage() would never
            // return.
            if (stillOpen) {
                QTest::keyClick(box, Qt::Key_Escape);
            }
        });
        DesktopInteraction().showMessage(nullptr, "Сообщение", text,
                                         Interaction::Icon::Information);
        QVERIFY(pressed);
        QCOMPARE(stillOpen, !closes);
    }

    // A file we hold open without close-on-exec, as the embedded engine holds the database
    // and its lock files, reaches no program we start: not one we wait for, not one that
    // outlives us, not the desktop's helper for a link.
    void startedProgramsHoldNoneOfOurFiles_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("waited for") << "wait";
        QTest::newRow("detached") << "detached";
        QTest::newRow("a link") << "url";
    }
    void startedProgramsHoldNoneOfOurFiles() {
        QFETCH(QString, how);
        TestProgramFolder folder;
        const QString held = folder.file("held.gdb");
        QVERIFY(QFile(held).open(QIODevice::WriteOnly));
        const int fd = ::open(QFile::encodeName(held).constData(), O_RDWR); // no O_CLOEXEC
        QVERIFY(fd > 2);
        const QString lister = folder.file(how == "url" ? "xdg-open" : "lister");
        QVERIFY(WriteExecutable(lister, FdLister));
        const QString listed = folder.file("listed");
        bool started = false;
        if (how == "url") {
            const QByteArray path = qgetenv("PATH");
            qputenv("PATH", QFile::encodeName(folder.path()) + ':' + path);
            started = DesktopInteraction().openUrl(listed);
            qputenv("PATH", path);
        } else {
            started = DesktopInteraction().runProgram(lister, {listed}, how == "wait").started;
        }
        ::close(fd);
        QVERIFY(started);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(listed), 60000);
        QFile file(listed);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString targets = QString::fromLocal8Bit(file.readAll());
        QVERIFY2(!targets.contains(held), qPrintable(targets));
    }

    void programThatCannotStartIsReported_data() {
        QTest::addColumn<bool>("wait");
        QTest::newRow("waited for") << true;
        QTest::newRow("detached") << false;
    }
    void programThatCannotStartIsReported() {
        QFETCH(bool, wait);
        TestProgramFolder folder;
        const QString notExecutable = folder.file("plain.txt");
        QFile file(notExecutable);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // Two ways to fail: a file that exists but has no execute permission, and a bare name to
        // be searched for. Both must give a reason, whether waited for or detached.
        for (const QString& program : {notExecutable, QString("no-such-program-of-tabelix")}) {
            const Interaction::RunResult result =
                DesktopInteraction().runProgram(program, {}, wait);
            QVERIFY2(!result.started, qPrintable(program));
            QVERIFY2(!result.startError.isEmpty(), qPrintable(program));
        }
    }

    // A test whose checks sit in the driver of a window must not pass when the window stops
    // coming: its driver waits in the queue, and the seam fails the test for it.
    void drivenWindowThatNeverComesIsReported() {
        RecordingInteraction ui;
        int driven = 0;
        // Drivers wait in the order they were added, and modalsNeverCome() names the window class
        // of each one left.
        DriveNextModal<QDialog>(ui, [&](QDialog*) { ++driven; });
        DriveNextModal<QFileDialog>(ui, [&](QFileDialog*) { ++driven; });
        QCOMPARE(ui.modalsNeverCome(), (QStringList{"QDialog", "QFileDialog"}));
        QDialog first;
        // The driver only counts and does not accept the dialog, so the result is Rejected. It is
        // used up, leaving the file dialog's driver.
        QCOMPARE(ui.execModal(&first), int(QDialog::Rejected));
        QCOMPARE(driven, 1);
        QCOMPARE(ui.modalsNeverCome(), QStringList{"QFileDialog"});
        // The check inside verifyAwaitedModalsCame() must fail here; if it passed, the test would
        // be reported as an unexpected pass.
        QEXPECT_FAIL("", "the file dialog never came", Continue);
        ui.verifyAwaitedModalsCame();
        // a test that takes its drivers out waits for nothing
        ui.modalDrivers.clear();
        QCOMPARE(ui.modalsNeverCome(), QStringList());
    }

    void windowOfAnotherKindIsRejectedAndReported() {
        RecordingInteraction ui;
        bool driven = false;
        DriveNextModal<QFileDialog>(ui, [&](QFileDialog*) { driven = true; });
        QDialog other;
        // Set before execModal(), because the failing check is made inside that call.
        QEXPECT_FAIL("", "a plain dialog came where the file dialog was awaited", Continue);
        const int result = ui.execModal(&other);
        QCOMPARE(result, int(QDialog::Rejected));
        QVERIFY(!driven);
        QVERIFY(!other.isVisible());
        // The driver left the queue without being run, so the wrong window is reported once and
        // not again as one that never came.
        QCOMPARE(ui.modalsNeverCome(), QStringList());
    }
};

QTEST_MAIN(TestInteraction)
#include "test_interaction.moc"
