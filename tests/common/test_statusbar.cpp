/*
 * Checks TStatusBar both through its own methods and through the QLabel children that show its
 * panels, so that what it reports and what is laid out have to agree.
 */
#include "StatusBar.h"

#include <QLabel>
#include <QtTest>

class TestStatusBar : public QObject {
    Q_OBJECT

private:
    // Only direct children count, in child order, so the index of a label is taken as the index of
    // its panel.
    static QList<QLabel*> labels(const TStatusBar& bar) {
        return bar.findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
    }

private slots:
    void panelsLieSideBySide() {
        TStatusBar bar;
        bar.addPanel(50);
        bar.addPanel(120);
        bar.addPanel(30);
        bar.resize(400, bar.sizeHint().height());
        bar.show();
        QCOMPARE(bar.panelCount(), 3);
        // One pixel follows each panel, the last included: the width is 203, and the third panel
        // starts at 50 + 1 + 120 + 1 = 172.
        QCOMPARE(bar.sizeHint(), QSize(50 + 1 + 120 + 1 + 30 + 1, 20));

        const QList<QLabel*> panels = labels(bar);
        QCOMPARE(panels.size(), 3);
        QCOMPARE(panels[0]->geometry(), QRect(0, 0, 50, 20));
        QCOMPARE(panels[1]->geometry(), QRect(51, 0, 120, 20));
        QCOMPARE(panels[2]->geometry(), QRect(172, 0, 30, 20));
        QCOMPARE(bar.panelLeft(2), 172);

        // A wider panel moves the ones after it.
        bar.setPanelWidth(0, 80);
        // 80 + 1 = 81, then 81 + 120 + 1 = 202.
        QCOMPARE(panels[1]->x(), 81);
        QCOMPARE(panels[2]->x(), 202);
        QCOMPARE(bar.panelLeft(2), 202);
    }

    void panelTexts() {
        TStatusBar bar;
        bar.addPanel(50);
        bar.addPanel(50);
        bar.setPanelText(1, "Копирование rp_tcell.dbf");
        QCOMPARE(bar.panelText(1), "Копирование rp_tcell.dbf");
        QCOMPARE(labels(bar)[1]->text(), "Копирование rp_tcell.dbf");
        QCOMPARE(bar.panelText(0), "");
    }

    void barHeightReachesThePanels() {
        TStatusBar bar;
        bar.addPanel(50);
        bar.resize(200, 26);
        bar.show();
        QCOMPARE(labels(bar)[0]->height(), 26);
    }
};

QTEST_MAIN(TestStatusBar)
#include "test_statusbar.moc"
