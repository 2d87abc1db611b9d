#include "Version_unit.h"

#include <QDate>
#include <QFile>
#include <QRegularExpression>
#include <QtTest>

class TestVersion : public QObject {
    Q_OBJECT

private slots:
    void versionBlock() {
        QCOMPARE(VersionInfoValue(1), "tabelix");
        QCOMPARE(VersionInfoValue(2), "Ведение отчетных форм для обмена с ВТКУ");
        QVERIFY2(QRegularExpression("^\\d+\\.\\d+\\.\\d+(\\.\\d+)?$")
                     .match(VersionInfoValue(3))
                     .hasMatch(),
                 qPrintable(VersionInfoValue(3)));
        QVERIFY2(QDate::fromString(VersionInfoValue(4), "dd.MM.yyyy").isValid(),
                 qPrintable(VersionInfoValue(4)));
    }

    // The version and the release date shown are those of the newest release the changelog
    // describes.
    void versionIsTheChangelogsNewest() {
        QFile changelog(TABELIX_CHANGELOG);
        QVERIFY(changelog.open(QIODevice::ReadOnly));
        const QRegularExpression entry("^tabelix (\\S+) \\((\\d\\d\\.\\d\\d\\.\\d{4})\\)$",
                                       QRegularExpression::MultilineOption);
        const QRegularExpressionMatch newest = entry.match(QString::fromUtf8(changelog.readAll()));
        QVERIFY(newest.hasMatch());
        QCOMPARE(VersionInfoValue(3), newest.captured(1));
        QCOMPARE(VersionInfoValue(4), newest.captured(2));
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
