/*
 * Checks that VersionInfoValue answers 1 to 4 with fixed name and description texts, a version and
 * a date, and the indices tried outside that range with empty text.
 */
#include "Version_unit.h"

#include <QDate>
#include <QRegularExpression>
#include <QtTest>

class TestVersion : public QObject {
    Q_OBJECT

private slots:
    void versionBlock() {
        QCOMPARE(VersionInfoValue(1), "tabelix");
        QCOMPARE(VersionInfoValue(2), "Ведение отчетных форм для обмена с ВТКУ");
        QVERIFY2(
            QRegularExpression("^\\d+\\.\\d+\\.\\d+\\.\\d+$").match(VersionInfoValue(3)).hasMatch(),
            qPrintable(VersionInfoValue(3)));
        // An impossible day such as 31.02.2024 gives an invalid QDate and fails too.
        QVERIFY2(QDate::fromString(VersionInfoValue(4), "dd.MM.yyyy").isValid(),
                 qPrintable(VersionInfoValue(4)));
    }

    void otherIndicesAreEmpty_data() {
        QTest::addColumn<int>("index");
        QTest::newRow("0") << 0;
        QTest::newRow("5") << 5;
        QTest::newRow("negative") << -1;
    }
    void otherIndicesAreEmpty() {
        QFETCH(int, index);
        QCOMPARE(VersionInfoValue(index), "");
    }
};

QTEST_GUILESS_MAIN(TestVersion)
#include "test_version.moc"
