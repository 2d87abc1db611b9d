// The key labels of the main window read as plain letters and digits: the face the program
// asks for, its look-alike, or a plain sans-serif face, never the calligraphic face that
// fontconfig stands in for a missing "Comic Sans MS". Run with the system's fonts and with a
// font set that lacks the look-alike.

#include "TabelixApplication.h"
#include "tabelix_unit.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QTest>

class TestKeyLabels : public QObject {
    Q_OBJECT
private slots:
    void labelsReadPlainly_data() {
        QTest::addColumn<QString>("key");
        QTest::newRow("F1") << "F1";
        QTest::newRow("F2") << "F2";
        QTest::newRow("Esc") << "Esc";
    }
    void labelsReadPlainly() {
        QFETCH(QString, key);
        Tmainform window;
        auto* label = window.findChild<QLabel*>("keyLabel_" + key);
        QVERIFY(label);
        QCOMPARE(label->text(), key);
        QCOMPARE(QFontInfo(label->font()).pixelSize(), 48);

        QString expected;
        for (const char* family : {"Comic Sans MS", "Comic Neue"}) {
            if (expected.isEmpty() && QFontDatabase::hasFamily(family)) {
                expected = family;
            }
        }
        if (expected.isEmpty()) {
            QFont sans("sans-serif");
            sans.setStyleHint(QFont::SansSerif);
            expected = QFontInfo(sans).family();
        }
        QCOMPARE(QFontInfo(label->font()).family(), expected);
    }
};

int main(int argc, char** argv) {
    TabelixApplication application(argc, argv);
    TestKeyLabels test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_keylabels.moc"
