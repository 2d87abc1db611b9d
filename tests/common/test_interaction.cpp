#include "Interaction.h"
#include "TestSupport.h"

#include <QtTest>

class TestInteraction : public QObject {
    Q_OBJECT

private slots:
    void fileFilter_data() {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("expected");
        QTest::newRow("one pair") << "Файлы DBF|*.dbf"
                                  << "Файлы DBF (*.dbf)";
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
            QCOMPARE(UserInteraction().execModal(&dialog), int(QDialog::Rejected));
            QCOMPARE(folder.ui().modalsOpened, QList<QDialog*>{&dialog});
        }
        QVERIFY(dynamic_cast<DesktopInteraction*>(&UserInteraction()) != nullptr);
        QVERIFY(dynamic_cast<RecordingInteraction*>(&UserInteraction()) == nullptr);
    }
};

QTEST_MAIN(TestInteraction)
#include "test_interaction.moc"
