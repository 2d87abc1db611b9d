// A restore or a recovery in a process of its own, for the tests that end it at an instant of
// their choosing. It connects to the database as the program does and runs the flow that the
// program runs once the person has agreed, printing every box of its outcome as a line
// "box: <text>":
//
//     tabelix-service-step recover <program folder> <connection name> <user> <password>
//     tabelix-service-step restore <program folder> <connection name> <user> <password> <backup>
//
// The restore prints "restoring" at the service's first line of output and goes on only once
// the file "go-on" stands in the program folder.

#include "DatabasePlace_unit.h"
#include "EngineClosingWait.h"
#include "FbClient.h"
#include "IBFunctions_unit.h"
#include "IbServices.h"
#include "ProgramFolder.h"
#include "Service_unit.h"
#include "SharedEngine.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QThread>
#include <cstdio>
#include <cstring>

namespace {

void Print(const QString& line) {
    std::printf("%s\n", qPrintable(QString(line).replace('\n', ' ')));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    // It works at the tests' day and time, and gives a closing server the time it takes.
    TestClock clock;
    EngineClosingWait unhurried(UnhurriedEngineClosingMilliseconds);
    UseSharedEngine();
    QCoreApplication application(argc, argv);
    const bool restore = argc == 7 && std::strcmp(argv[1], "restore") == 0;
    if (!restore && !(argc == 6 && std::strcmp(argv[1], "recover") == 0)) {
        std::fprintf(stderr, "usage: tabelix-service-step recover|restore <program folder> "
                             "<connection name> <user> <password> [<backup>]\n");
        return 2;
    }
    SetProgramFolder(QString::fromLocal8Bit(argv[2]));
    RecordingInteraction ui;
    SetUserInteraction(&ui);
    const ConnectionValues connection{QString::fromLocal8Bit(argv[3]),
                                      QString::fromLocal8Bit(argv[4]),
                                      QString::fromLocal8Bit(argv[5])};
    IbDatabase database;
    IbTransaction transaction(&database);
    database.setDefaultTransaction(&transaction);
    if (!ConnectDatabase(connection.name, database, connection.user, connection.password)) {
        return 3;
    }
    DatabasePlaceResult result;
    if (restore) {
        IbServices service;
        bool told = false;
        const RestoreJournal journal{{}, [&told](const QString&) {
                                         if (told) {
                                             return;
                                         }
                                         told = true;
                                         Print("restoring");
                                         while (!QFileInfo::exists(ProgramPath("go-on"))) {
                                             QThread::msleep(50);
                                         }
                                     }};
        result = RestoreDatabase(database, service, connection, QString::fromLocal8Bit(argv[6]),
                                 journal);
    } else {
        result = RecoverDatabase(database, connection);
    }
    for (const PlaceNotice& notice : result.notices) {
        Print("box: " + notice.text);
    }
    SetUserInteraction(nullptr);
    return result.succeeded() ? 0 : 1;
}
