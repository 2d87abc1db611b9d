// The button with the keyboard focus carries a clear mark of the highlight colour, in the
// program's application object: Tab moves the mark from button to button.

#include "FocusMarkStyle.h"
#include "TabelixApplication.h"

#include <QHBoxLayout>
#include <QImage>
#include <QPushButton>
#include <QTest>
#include <QWidget>

namespace {

// The pixels of the highlight colour on the button's left edge, inside its border.
int MarkPixels(QPushButton* button) {
    const QImage image = button->grab().toImage();
    const QColor highlight = button->palette().color(QPalette::Active, QPalette::Highlight);
    const qreal ratio = image.devicePixelRatio();
    int found = 0;
    for (int y = int(image.height() * 0.25); y < int(image.height() * 0.75); ++y) {
        for (int x = 0; x < int((4 + FocusMarkWidth) * ratio); ++x) {
            found += image.pixelColor(x, y).rgb() == highlight.rgb() ? 1 : 0;
        }
    }
    return found;
}

} // namespace

class TestFocusMark : public QObject {
    Q_OBJECT
private slots:
    void focusedButtonIsMarked() {
        QVERIFY(dynamic_cast<TFocusMarkStyle*>(QApplication::style()));
        QWidget window;
        auto* layout = new QHBoxLayout(&window);
        auto* first = new QPushButton("Сохранить (F4)", &window);
        auto* second = new QPushButton("Печать (F5)", &window);
        layout->addWidget(first);
        layout->addWidget(second);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        first->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(first->hasFocus());
        const int marked = MarkPixels(first);
        QVERIFY2(marked >= first->height() / 2 * FocusMarkWidth,
                 qPrintable(QString::number(marked)));
        QCOMPARE(MarkPixels(second), 0);
        QTest::keyClick(first, Qt::Key_Tab);
        QTRY_VERIFY(second->hasFocus());
        QCOMPARE(MarkPixels(first), 0);
        QVERIFY(MarkPixels(second) >= second->height() / 2 * FocusMarkWidth);
    }
};

int main(int argc, char** argv) {
    TabelixApplication application(argc, argv);
    TestFocusMark test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_focusmark.moc"
