// The program as the tests start it in a process of its own. Every box is written to the
// output as a line "box: <text>" instead of waiting for a person.
//
//     tabelix-child pending            the program with a row written and not committed;
//                                      prints "ready" once the row is pending
//     tabelix-child pending-box        the same, with a real message box without an owner
//                                      open that waits for a person
//     tabelix-child unsaved <value>    the program with the entry window open in its modal loop
//                                      on the Section I form of March 2013 of the company
//                                      "О'Кей-Мед" (both made first), <value> typed into line
//                                      01 and not saved; prints "ready" once the window waits
//     tabelix-child connect <database> ConnectDatabase on the engine inside the program
//                                      (exit code 0 when connected)
//     tabelix-child print <database> <workbook>
//                                      connects as the connect mode does, opens the workbook
//                                      in the spreadsheet program as a print does, and ends
//     tabelix-child commands           the program, as a person works in it: once started it
//                                      prints "ready", then does the commands of its input
//                                      lines one by one, each answered by "done":
//         save <company>\t<value>      forms the company's Section I form of March 2013 in
//                                      the entry window, types the value into line 01 and
//                                      saves it (F4)
//         forms                        prints "forms: " and, for every stored form, the SMO_ID
//                                      of its company, "=" and its line 01, as the program
//                                      sees them once its transaction is new (each transaction
//                                      sees the database as it was when it began)
//         send <company>               forms the company's Section I form of March 2013 in
//                                      the entry window and writes it into the exchange file
//                                      (F6), packed as the settings say
//         recover                      the recovery after a failure from the main window's
//                                      menu, answering its question with "Да"
//         backup                       makes a backup in the backup window
//         settings                     saves the settings dialog as it shows them and prints
//                                      whether it is "still open" or "closed"
//         end                          closes the main window, which ends the program
// Every mode but connect and print takes "--data-folder <folder>" as the program does. The
// program's clock stands at TestNow.

#include "EngineClosingWait.h"
#include "FbClient.h"
#include "IBFunctions_unit.h"
#include "ModalForm.h"
#include "ProgramEntry.h"
#include "Razdel1_unit.h"
#include "Spreadsheet_unit.h"
#include "TestDatabase.h"
#include "TestSupport.h"
#include "dm_unit.h"
#include "form_BackupRestore.h"
#include "form_EnterRazdel1.h"
#include "form_Setup.h"
#include "tabelix_unit.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <functional>

namespace {

class PrintingInteraction : public RecordingInteraction {
public:
    void showMessage(QWidget* owner, const QString& caption, const QString& text,
                     Icon icon) override {
        RecordingInteraction::showMessage(owner, caption, text, icon);
        std::printf("box: %s\n", qPrintable(QString(text).replace('\n', ' ')));
        std::fflush(stdout);
    }
};

void PrintLine(const QString& line) {
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

void PrintReady() {
    PrintLine("ready");
}

// The company's form of March 2013 formed (F2) in the entry window of a new form.
void FormMarch(TformEnterRazdel1* window, const QString& company) {
    window->ComboBox1->setEditText("Март");
    window->ComboBox2->setEditText("2013");
    window->RxDBComboBox1->setCurrentIndex(window->RxDBComboBox1->findText(company));
    Press(window, Qt::Key_F2);
}

// The entry window of a new form with FormMarch done, and then what `then` does in it.
void InMarchForm(RecordingInteraction& ui, const QString& company,
                 const std::function<void(TformEnterRazdel1*)>& then) {
    DriveNextModal<TformEnterRazdel1>(ui, [&](TformEnterRazdel1* window) {
        FormMarch(window, company);
        then(window);
    });
    ShowModalForm(formEnterRazdel1, mainform);
}

void SaveForm(RecordingInteraction& ui, const QString& company, const QString& value) {
    InMarchForm(ui, company, [&](TformEnterRazdel1* window) {
        window->DataSource4->setData(window->DataSource4->index(2, 2), value); // line 01
        Press(window, Qt::Key_F4);
    });
}

void SendForm(RecordingInteraction& ui, const QString& company) {
    InMarchForm(ui, company, [](TformEnterRazdel1* window) { Press(window, Qt::Key_F6); });
}

void BackUp(RecordingInteraction& ui) {
    DriveNextModal<TformBackupRestore>(
        ui, [](TformBackupRestore* window) { window->acBackExec->trigger(); });
    ShowModalForm(formBackupRestore, mainform);
}

void SaveSettings(RecordingInteraction& ui) {
    DriveNextModal<TformSetup>(ui, [](TformSetup* window) {
        window->acSave->trigger();
        PrintLine(window->isVisible() ? "still open" : "closed");
    });
    ShowModalForm(formSetup, mainform);
}

// The commands of the input, until "end" or the input's end.
void DoCommands(RecordingInteraction& ui) {
    PrintReady();
    char buffer[1024];
    while (std::fgets(buffer, sizeof buffer, stdin)) {
        const QString line = QString::fromUtf8(buffer).trimmed();
        if (line.startsWith("save ")) {
            const QStringList parts = line.mid(5).split('\t');
            SaveForm(ui, parts.value(0), parts.value(1));
        } else if (line == "forms") {
            if (dm->IBTransaction1.inTransaction()) {
                dm->IBTransaction1.commit();
            }
            PrintLine("forms: " + QueryColumn(dm->IBDB, "select r.smo_id || '=' || c.v from "
                                                        "rp_rep r join rp_cell c on c.guid = "
                                                        "r.guid where c.r = 3 and c.c = 3 "
                                                        "order by r.smo_id")
                                      .join(' '));
        } else if (line.startsWith("send ")) {
            SendForm(ui, line.mid(5));
        } else if (line == "recover") {
            ui.answers << Interaction::Button::Yes;
            mainform->acRecoverExecute->trigger();
        } else if (line == "backup") {
            BackUp(ui);
        } else if (line == "settings") {
            SaveSettings(ui);
        } else if (line == "end") {
            break;
        }
        PrintLine("done");
    }
    QTimer::singleShot(0, mainform, &QWidget::close); // in the message loop, which it ends
}

} // namespace

int main(int argc, char** argv) {
    PrintingInteraction ui;
    SetUserInteraction(&ui);
    // It works at the tests' day and time (TestNow), as the tests that start it do, and gives
    // a server closing the database file the time it takes.
    TestClock clock;
    EngineClosingWait unhurried(UnhurriedEngineClosingMilliseconds);
    if (argc >= 2 && std::strcmp(argv[1], "commands") == 0) {
        return RunTabelix(argc, argv, [&ui] { DoCommands(ui); });
    }
    const bool box = argc >= 2 && std::strcmp(argv[1], "pending-box") == 0;
    if (box || (argc >= 2 && std::strcmp(argv[1], "pending") == 0)) {
        return RunTabelix(argc, argv, [box] {
            if (!ExecuteSql(dm->IBDB, "insert into smo (smo_id, name) values (77, :NAME)", false,
                            {QString("Ждет конца транзакции")})) {
                return;
            }
            if (!box) {
                PrintReady();
                return;
            }
            QTimer::singleShot(0, [] {
                QTimer::singleShot(0, PrintReady); // runs in the box's own message loop
                // With no owner, as the connection's own message: closing the main window
                // does not take it away.
                DesktopInteraction().showMessage(nullptr, "Сообщение", "Ждет человека",
                                                 Interaction::Icon::Information);
            });
        });
    }
    if (argc >= 3 && std::strcmp(argv[1], "unsaved") == 0) {
        const QString value = QString::fromUtf8(argv[2]);
        return RunTabelix(argc, argv, [value] {
            for (const char* statement :
                 {"insert into lpuinfo (tiporg, org_id, name) values (1, 5, 'Больница')",
                  "insert into smo (smo_id, name, prizn_old) values (7, 'О''Кей-Мед', 'Fa')"}) {
                if (!ExecuteSql(dm->IBDB, QString::fromUtf8(statement), true)) {
                    return;
                }
            }
            QTimer::singleShot(0, [value] {
                auto* window = new TformEnterRazdel1(mainform);
                window->show();
                FormMarch(window, "О'Кей-Мед");
                window->DataSource4->setData(window->DataSource4->index(2, 2), value);
                QTimer::singleShot(0, PrintReady); // runs in the window's own message loop
                window->exec(); // as the list window opens it, in a loop of its own
            });
        });
    }
    if (argc == 3 && std::strcmp(argv[1], "connect") == 0) {
        QCoreApplication application(argc, argv);
        IbDatabase database;
        return ConnectDatabase(QString::fromLocal8Bit(argv[2]), database, "SYSDBA", "") ? 0 : 1;
    }
    if (argc == 4 && std::strcmp(argv[1], "print") == 0) {
        QCoreApplication application(argc, argv);
        IbDatabase database;
        if (!ConnectDatabase(QString::fromLocal8Bit(argv[2]), database, "SYSDBA", "")) {
            return 1;
        }
        return OpenInSpreadsheetProgram(QString::fromLocal8Bit(argv[3])) ? 0 : 3;
    }
    std::fprintf(
        stderr, "usage: tabelix-child pending | pending-box | unsaved <value> | commands | connect "
                "<database> | print <database> <workbook>\n");
    return 2;
}
