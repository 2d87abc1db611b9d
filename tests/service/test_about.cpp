// The about window: opened from the menu, its version text, the link handed to the desktop,
// the pointer over the link, and its two ways out.

#include "ProgramWindows.h"
#include "TestSupport.h"
#include "Version_unit.h"
#include "dm_unit.h"
#include "form_AboutProgram.h"
#include "tabelix_unit.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <functional>
#include <memory>

class TestAbout : public QObject {
    Q_OBJECT

    std::unique_ptr<TestProgramFolder> folder;
    std::unique_ptr<ProgramWindows> windows;

    int openFromMenu(const std::function<void(TformAboutProgram*)>& drive) {
        return OpenShownModal(folder->ui(), formAboutProgram, mainform->acAboutProgram, drive);
    }

    static void moveOver(QWidget* widget) {
        const QPointF at(widget->width() / 2.0, widget->height() / 2.0);
        QMouseEvent move(QEvent::MouseMove, at, widget->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(widget, &move);
    }

private slots:
    void init() {
        folder = std::make_unique<TestProgramFolder>();
        windows = std::make_unique<ProgramWindows>();
    }
    void cleanup() {
        windows.reset();
        folder.reset();
    }

    void showsTheVersionAndTheDeveloper() {
        QVERIFY(mainform->acAboutProgram->isEnabled());
        QStringList texts;
        QImage picture;
        QSize pictureSize;
        openFromMenu([&](TformAboutProgram* form) {
            QCOMPARE(form->parentWidget(), mainform);
            texts << form->windowTitle() << form->Label1->text() << form->Label9->text()
                  << form->Label3->text() << form->Label5->text() << form->Label7->text();
            QVERIFY(form->Label1->font().bold());
            for (QLabel* value : {form->Label9, form->Label3, form->Label5, form->Label7}) {
                QCOMPARE(value->palette().color(QPalette::WindowText), QColor(128, 0, 0));
                QVERIFY(value->isVisible());
            }
            QVERIFY(form->Label7->font().underline());
            picture = form->Image1->pixmap().toImage();
            pictureSize = form->Image1->size();
            QVERIFY(!form->Image1->accessibleName().isEmpty());
            form->reject();
        });
        QCOMPARE(texts.size(), 6);
        QCOMPARE(texts[0], QString("О программе"));
        QCOMPARE(texts[1], QString("Ведение отчетных форм для обмена с ВТКУ"));
        // The version and release date compiled into the program.
        QCOMPARE(texts[2], VersionInfoValue(3) + " от " + VersionInfoValue(4));
        QVERIFY2(QRegularExpression("^\\d+\\.\\d+\\.\\d+\\.\\d+ от \\d\\d\\.\\d\\d\\.\\d{4}$")
                     .match(texts[2])
                     .hasMatch(),
                 qPrintable(texts[2]));
        QVERIFY(!texts[3].isEmpty());
        QVERIFY(!texts[4].isEmpty());
        QVERIFY2(texts[5].startsWith("https://"), qPrintable(texts[5]));
        QCOMPARE(pictureSize, QSize(153, 201));
        QCOMPARE(picture.size(), QSize(153, 201));
        // A drawn picture, not an empty one.
        QSet<QRgb> colours;
        for (int y = 0; y < picture.height(); y += 4) {
            for (int x = 0; x < picture.width(); x += 4) {
                colours.insert(picture.pixel(x, y));
            }
        }
        QVERIFY(colours.size() > 20);
    }

    void theLinkGoesToTheDesktop() {
        QString site;
        openFromMenu([&](TformAboutProgram* form) {
            site = form->Label7->text();
            QTest::mouseClick(form->Label7, Qt::LeftButton);
            QCOMPARE(folder->ui().urlsOpened, QStringList{site});
            // From the keyboard as well: Tab reaches the link, Enter opens it.
            form->Label7->setFocus();
            QTest::keyClick(form->Label7, Qt::Key_Return);
            QVERIFY(form->isVisible());
            form->reject();
        });
        QCOMPARE(folder->ui().urlsOpened, (QStringList{site, site}));
        QCOMPARE(folder->ui().texts(), QStringList{});
    }

    void thePointerOverTheLink() {
        QList<Qt::CursorShape> shapes;
        openFromMenu([&](TformAboutProgram* form) {
            moveOver(form->Label7);
            shapes << form->Label7->cursor().shape();
            // another pointer first, so that only leaving the link can bring the arrow back
            form->setCursor(Qt::WaitCursor);
            moveOver(form);
            shapes << form->cursor().shape();
            form->reject();
        });
        QCOMPARE(shapes, (QList<Qt::CursorShape>{Qt::PointingHandCursor, Qt::ArrowCursor}));
    }

    void closes_data() {
        QTest::addColumn<QString>("way");
        QTest::addColumn<int>("result");
        QTest::newRow("Esc") << "Esc" << int(QDialog::Rejected);
        QTest::newRow("ОК") << "OK" << int(QDialog::Accepted);
    }
    void closes() {
        QFETCH(QString, way);
        QFETCH(int, result);
        bool open = false;
        const int closed = openFromMenu([&](TformAboutProgram* form) {
            if (way == "Esc") {
                QTest::keyClick(form->Label9, Qt::Key_Escape);
            } else {
                form->BitBtn1->click();
            }
            open = form->isVisible();
        });
        QVERIFY(!open);
        QCOMPARE(closed, result);
        QVERIFY(formAboutProgram == nullptr);
    }
};

QTEST_MAIN(TestAbout)
#include "test_about.moc"
