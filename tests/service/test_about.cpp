// The about window: opened from the menu, what it shows (version, licence, where the user's
// guide is, nothing made up), the guide shown from it in the program's window, the
// pointer over the link, and its two ways out.

#include "ProgramWindows.h"
#include "Service_unit.h"
#include "TestSupport.h"
#include "Version_unit.h"
#include "dm_unit.h"
#include "form_AboutProgram.h"
#include "form_UserGuide.h"
#include "tabelix_unit.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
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

    // The guide the window points at, with a page in it or none.
    QString placeGuide(bool present) {
        const QString guide = folder->file("doc/index.html");
        if (present) {
            QDir().mkpath(folder->file("doc"));
            QFile page(guide);
            if (!page.open(QIODevice::WriteOnly) || page.write("<html></html>") < 0) {
                return QString();
            }
        }
        return guide;
    }

    // Every text the window shows, its labels and buttons alike.
    static QStringList shownTexts(QWidget* form) {
        QStringList texts{form->windowTitle()};
        for (QLabel* label : form->findChildren<QLabel*>()) {
            texts << label->text();
        }
        for (QPushButton* button : form->findChildren<QPushButton*>()) {
            texts << button->text();
        }
        return texts;
    }

    void showsTheVersionTheLicenceAndTheGuide_data() {
        QTest::addColumn<bool>("guidePresent");
        QTest::addColumn<QString>("guideShown");
        QTest::newRow("the guide beside the program") << true << QString();
        QTest::newRow("the guide missing") << false << QString(" (файл не найден)");
    }
    void showsTheVersionTheLicenceAndTheGuide() {
        QFETCH(bool, guidePresent);
        QFETCH(QString, guideShown);
        const QString guide = placeGuide(guidePresent);
        QVERIFY(!guide.isEmpty());
        QCOMPARE(UserGuidePath(), guide);
        QVERIFY(mainform->acAboutProgram->isEnabled());
        QStringList texts;
        QStringList everything;
        QImage picture;
        QSize pictureSize;
        openFromMenu([&](TformAboutProgram* form) {
            QCOMPARE(form->parentWidget(), mainform);
            texts << form->windowTitle() << form->Label1->text() << form->Label9->text()
                  << form->Label3->text() << form->Label7->text();
            everything = shownTexts(form);
            QVERIFY(form->Label1->font().bold());
            for (QLabel* value : {form->Label9, form->Label3, form->Label7}) {
                QCOMPARE(value->palette().color(QPalette::WindowText), QColor(128, 0, 0));
                QVERIFY(value->isVisible());
            }
            QVERIFY(form->Label7->font().underline());
            picture = form->Image1->pixmap().toImage();
            pictureSize = form->Image1->size();
            QVERIFY(!form->Image1->accessibleName().isEmpty());
            form->reject();
        });
        QCOMPARE(texts.size(), 5);
        QCOMPARE(texts[0], QString("О программе"));
        QCOMPARE(texts[1], QString("Ведение отчетных форм для обмена с ВТКУ"));
        // The version and release date compiled into the program.
        QCOMPARE(texts[2], VersionInfoValue(3) + " от " + VersionInfoValue(4));
        QVERIFY2(QRegularExpression("^\\d+\\.\\d+\\.\\d+(\\.\\d+)? от \\d\\d\\.\\d\\d\\.\\d{4}$")
                     .match(texts[2])
                     .hasMatch(),
                 qPrintable(texts[2]));
        // Nothing that comes with the program names a licence: the window says so.
        QCOMPARE(texts[3], QString("не указана: в поставке программы лицензия не названа"));
        QCOMPARE(texts[4], QDir::toNativeSeparators(guide) + guideShown);
        // No way of reaching anybody that nobody answers: no telephone, no web address.
        const QString all = everything.join('\n');
        for (const char* made :
             {"Телефон", "Сайт", "+7", "000-00", "http", "www", "example", "Разработчик"}) {
            QVERIFY2(!all.contains(QString::fromUtf8(made)), qPrintable(made + (": " + all)));
        }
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

    // The link shows the guide in its window over the about window, from the mouse and from
    // the keyboard; a missing guide is told, and no window opens for it.
    void theLinkOpensTheGuide() {
        const QString guide = placeGuide(true);
        QVERIFY(!guide.isEmpty());
        QStringList shown;
        const auto showing = [&](TformAboutProgram* about) {
            DriveNextModal<TformUserGuide>(folder->ui(), [&shown, about](TformUserGuide* window) {
                QCOMPARE(window->parentWidget(), about);
                shown << window->windowTitle();
            });
        };
        openFromMenu([&](TformAboutProgram* form) {
            showing(form);
            QTest::mouseClick(form->Label7, Qt::LeftButton);
            // From the keyboard as well: Tab reaches the link, Enter opens it.
            showing(form);
            form->Label7->setFocus();
            QTest::keyClick(form->Label7, Qt::Key_Return);
            QVERIFY(form->isVisible());
            form->reject();
        });
        QCOMPARE(shown, QStringList(2, "Руководство пользователя"));
        QCOMPARE(folder->ui().urlsOpened, QStringList{});
        QCOMPARE(folder->ui().texts(), QStringList{});

        QVERIFY(QFile::remove(guide));
        openFromMenu([&](TformAboutProgram* form) {
            QTest::mouseClick(form->Label7, Qt::LeftButton);
            form->reject();
        });
        QCOMPARE(shown.size(), 2);
        QCOMPARE(folder->ui().messages.size(), 1);
        QCOMPARE(folder->ui().messages[0].caption, QString("Ошибка!"));
        QVERIFY2(folder->ui().messages[0].text.contains(QDir::toNativeSeparators(guide)),
                 qPrintable(folder->ui().messages[0].text));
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
