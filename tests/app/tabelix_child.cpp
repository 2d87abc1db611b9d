// The program as the tests start it in a process of its own. Every box is written to the
// output as a line "box: <text>" instead of waiting for a person.
//
//     tabelix-child pending            the program with a row written and not committed;
//                                      prints "ready" once the row is pending
//     tabelix-child pending-box        the same, with a real message box without an owner
//                                      open that waits for a person
//     tabelix-child connect <database> ConnectDatabase on the engine inside the program
//                                      (exit code 0 when connected)
//     tabelix-child print <database> <workbook>
//                                      connects as the connect mode does, opens the workbook
//                                      in the spreadsheet program as a print does, and ends

#include "FbClient.h"
#include "IBFunctions_unit.h"
#include "ProgramEntry.h"
#include "Spreadsheet_unit.h"
#include "TestSupport.h"
#include "dm_unit.h"
#include "tabelix_unit.h"

#include <QCoreApplication>
#include <QTimer>
#include <cstdio>
#include <cstring>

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

void PrintReady() {
    std::printf("ready\n");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    PrintingInteraction ui;
    SetUserInteraction(&ui);
    const bool box = argc == 2 && std::strcmp(argv[1], "pending-box") == 0;
    if (box || (argc == 2 && std::strcmp(argv[1], "pending") == 0)) {
        return RunTabelix(argc, argv, [box] {
            if (!ExecuteSql(dm->IBDB, "insert into smo (smo_id, name) values (77, :NAME)", false,
                            {QString("Ждёт конца транзакции")})) {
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
                DesktopInteraction().showMessage(nullptr, "Сообщение", "Ждёт человека",
                                                 Interaction::Icon::Information);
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
    std::fprintf(stderr, "usage: tabelix-child pending | pending-box | connect <database> | "
                         "print <database> <workbook>\n");
    return 2;
}
