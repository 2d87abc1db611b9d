// The ":NAME" markers of a statement's text, as the statement finds them before the engine
// sees the text (no database needed).

#include "IbStatement.h"

#include <QTest>

// Feeds SQL texts to ReplaceParams and compares the three things it returns: the text with a "?"
// for each marker, the distinct names, and the list that ties each "?" to its name. Qt Test calls
// the test function once per row of the data function, and the columns are fetched by name, so
// both must agree on names and types. The rows go from plain markers, through literals and
// comments whose colons stay untouched, to colons that begin no marker.
class TestParams : public QObject {
    Q_OBJECT

private slots:
    void markersBecomeQuestionMarks_data() {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QList<int>>("positions");

        QTest::newRow("two markers")
            << "select * from t where a = :A and b = :B"
            << "select * from t where a = ? and b = ?" << QStringList{"A", "B"} << QList<int>{0, 1};
        // The "|" cannot belong to a name, so it ends :A and is copied, and :B starts a marker of
        // its own without a blank before it.
        QTest::newRow("markers next to each other")
            << "select :A||:B from t"
            << "select ?||? from t" << QStringList{"A", "B"} << QList<int>{0, 1};
        QTest::newRow("the same name twice")
            << "where a = :A or b = :A"
            << "where a = ? or b = ?" << QStringList{"A"} << QList<int>{0, 0};
        // Names match without regard to case and keep their first spelling: :Name becomes entry 0,
        // :NAME reuses it and :B becomes entry 1. That makes two names but three positions, one
        // for each "?".
        QTest::newRow("names differing in case")
            << "where a = :Name or b = :NAME and c = :B"
            << "where a = ? or b = ? and c = ?" << QStringList{"Name", "B"} << QList<int>{0, 0, 1};
        QTest::newRow("letters, digits, $ and _ and Cyrillic")
            << "values (:N$1, :_x, :Сумма_2)"
            << "values (?, ?, ?)" << QStringList{"N$1", "_x", "Сумма_2"} << QList<int>{0, 1, 2};

        QTest::newRow("colon in a literal")
            << "select 'a:b' from t where x = :X"
            << "select 'a:b' from t where x = ?" << QStringList{"X"} << QList<int>{0};
        QTest::newRow("doubled quote in a literal")
            << "select 'it''s :x' from t where y = :Y"
            << "select 'it''s :x' from t where y = ?" << QStringList{"Y"} << QList<int>{0};
        // A literal that is not closed runs to the end of the text, so :X stays as it is while :A
        // before it is still replaced.
        QTest::newRow("unclosed literal") << "select :A, 'x :X"
                                          << "select ?, 'x :X" << QStringList{"A"} << QList<int>{0};
        // Only the closing brace followed by a quote ends this literal. If the quote in "it's"
        // ended it, :x would be taken for a marker.
        QTest::newRow("q-string with a quote inside")
            << "select q'{it's :x}' from t where y = :Y"
            << "select q'{it's :x}' from t where y = ?" << QStringList{"Y"} << QList<int>{0};
        // A delimiter that is not a bracket closes with itself, here #'. The quote after "a" has
        // no # before it and so does not end the literal; the upper-case Q works like the small
        // one.
        QTest::newRow("q-string with its own delimiter")
            << "select Q'#a' :x#', :Y"
            << "select Q'#a' :x#', ?" << QStringList{"Y"} << QList<int>{0};
        QTest::newRow("colon in a quoted name")
            << "select \"a:b\" from t where :C = 1"
            << "select \"a:b\" from t where ? = 1" << QStringList{"C"} << QList<int>{0};
        QTest::newRow("comment marks inside literals")
            << "select '--', :A, '/*', :B"
            << "select '--', ?, '/*', ?" << QStringList{"A", "B"} << QList<int>{0, 1};

        QTest::newRow("line comment")
            << "select 1 -- :X\nfrom t where a = :A"
            << "select 1 -- :X\nfrom t where a = ?" << QStringList{"A"} << QList<int>{0};
        QTest::newRow("line comment ending in CR LF") << "select :A\r\n-- :X\r\nfrom t where b = :B"
                                                      << "select ?\r\n-- :X\r\nfrom t where b = ?"
                                                      << QStringList{"A", "B"} << QList<int>{0, 1};
        // A CR alone ends the comment too. If just LF did, :A would still be inside the comment
        // and reach the engine unreplaced.
        QTest::newRow("line comment ending in CR")
            << "select 1 -- :X\rfrom t where a = :A"
            << "select 1 -- :X\rfrom t where a = ?" << QStringList{"A"} << QList<int>{0};
        QTest::newRow("line comment at the end without a line end")
            << "select :A from t -- :X"
            << "select ? from t -- :X" << QStringList{"A"} << QList<int>{0};
        // The apostrophe must not open a literal while in a comment, or it would swallow the rest
        // of the text together with :A.
        QTest::newRow("quote in a line comment")
            << "-- it's\nselect :A"
            << "-- it's\nselect ?" << QStringList{"A"} << QList<int>{0};
        QTest::newRow("block comment")
            << "select /* :X\n:Y */ :A from t"
            << "select /* :X\n:Y */ ? from t" << QStringList{"A"} << QList<int>{0};
        QTest::newRow("unclosed block comment")
            << "select :A /* :X"
            << "select ? /* :X" << QStringList{"A"} << QList<int>{0};

        // A digit may stand inside a name, as in :N$1 above, but cannot begin one.
        QTest::newRow("colon and a digit") << "select :1 from t"
                                           << "select :1 from t" << QStringList{} << QList<int>{};
        QTest::newRow("colon and a blank") << "select : A from t"
                                           << "select : A from t" << QStringList{} << QList<int>{};
        QTest::newRow("colon at the end") << "select :"
                                          << "select :" << QStringList{} << QList<int>{};
        // Neither colon begins a marker, although the second one is followed by a letter.
        QTest::newRow("double colon") << "select a::b from t"
                                      << "select a::b from t" << QStringList{} << QList<int>{};
    }
    void markersBecomeQuestionMarks() {
        QFETCH(QString, sql);
        QFETCH(QString, text);
        QFETCH(QStringList, names);
        QFETCH(QList<int>, positions);
        const ParamMarkers markers = ReplaceParams(sql);
        QCOMPARE(markers.text, text);
        QCOMPARE(markers.names, names);
        QCOMPARE(markers.positions, positions);
    }
};

QTEST_MAIN(TestParams)
#include "test_params.moc"
