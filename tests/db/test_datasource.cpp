// What a grid shows of a data set, on a real database: Qt's model tester watches the model
// through every rebinding (rows, no rows, a closed data set, titles before and after rows),
// and the texts and titles come out as the data set and the grid give them.

#include "DataSource_unit.h"
#include "DatabaseFixture.h"
#include "FbClient.h"
#include "IBFunctions_unit.h"

#include <QAbstractItemModelTester>
#include <QTest>
#include <memory>

class TestDataSource : public QObject {
    Q_OBJECT

    std::unique_ptr<DatabaseFixture> f;

    void exec(const QString& statement, const QList<QVariant>& params = {}) {
        QVERIFY2(ExecuteSql(f->IBDB, statement, true, params), qPrintable(f->lastFailure()));
    }
    void open(IbQuery& query, const QString& statement) {
        QVERIFY_SQL(*f, OpenQuery(f->IBDB, query, statement));
    }

private slots:
    void init() {
        f = std::make_unique<DatabaseFixture>();
        QVERIFY_SQL(*f, f->connect());
        exec("create table ds_test (id integer, name varchar(20), born date)");
        for (const QList<QVariant>& row :
             QList<QList<QVariant>>{{1, "Альфа", QDate(2013, 1, 1)},
                                    {2, "О'Кей", QVariant()},
                                    {3, QVariant(), QDate(2024, 5, 31)}}) {
            exec("insert into ds_test (id, name, born) values (:ID, :NAME, :BORN)", row);
        }
    }
    void cleanup() { f.reset(); }

    // The tester fails the test at the first broken rule of the model contract.
    void keepsTheModelContractThroughEveryBinding_data() {
        QTest::addColumn<QStringList>("titles");
        QTest::newRow("no titles") << QStringList();
        QTest::newRow("fewer titles than columns") << QStringList{"Код"};
        QTest::newRow("more titles than columns") << QStringList{"Код", "Имя", "Дата", "Лишняя"};
    }
    void keepsTheModelContractThroughEveryBinding() {
        QFETCH(QStringList, titles);
        TDataSource source;
        QAbstractItemModelTester tester(&source,
                                        QAbstractItemModelTester::FailureReportingMode::Fatal);
        source.setTitles(titles);
        QCOMPARE(source.columnCount(), int(titles.size()));

        IbQuery three;
        open(three, "select id, name, born from ds_test order by id");
        source.setDataSet(&three);
        QCOMPARE(source.rowCount(), 3);
        QCOMPARE(source.columnCount(), int(qMax(3, int(titles.size()))));

        IbQuery none;
        open(none, "select id, name from ds_test where id < 0");
        source.setDataSet(&none);
        QCOMPARE(source.rowCount(), 0);

        source.setDataSet(&three);
        source.setTitles({"Код", "Имя"});
        source.setTitles(QStringList());
        three.close();
        source.setDataSet(&three); // closed: nothing on show
        QCOMPARE(source.rowCount(), 0);
        source.setDataSet(nullptr);
        QCOMPARE(source.rowCount(), 0);
    }

    // The rows stay on show after the data set is closed, as their text forms; the data set
    // is left on its first row; a title stands where one is given, the field's name
    // elsewhere.
    void showsTheRowsAsTheyWereBound() {
        TDataSource source;
        QAbstractItemModelTester tester(&source,
                                        QAbstractItemModelTester::FailureReportingMode::Fatal);
        IbQuery query;
        open(query, "select id, name, born from ds_test order by id");
        query.last();
        source.setTitles({"Код"});
        source.setDataSet(&query);
        QCOMPARE(query.field(0).asString(), QString("1"));
        query.close();
        QCOMPARE(source.text(0, 1), QString("Альфа"));
        QCOMPARE(source.text(1, 1), QString("О'Кей"));
        QCOMPARE(source.text(2, 1), QString());
        QCOMPARE(source.text(2, 2), QDate(2024, 5, 31).toString("dd.MM.yyyy"));
        QCOMPARE(source.text(3, 0), QString());
        QCOMPARE(source.text(0, 3), QString());
        QCOMPARE(source.data(source.index(1, 0)).toString(), QString("2"));
        QCOMPARE(source.data(source.index(1, 0), Qt::AccessibleTextRole).toString(), QString("2"));
        QVERIFY(!source.data(source.index(1, 0), Qt::EditRole).isValid());
        QVERIFY(!(source.flags(source.index(1, 1)) & Qt::ItemIsEditable));
        QCOMPARE(source.headerData(0, Qt::Horizontal).toString(), QString("Код"));
        QCOMPARE(source.headerData(1, Qt::Horizontal).toString(), QString("NAME"));
    }
};

QTEST_MAIN(TestDataSource)
#include "test_datasource.moc"
