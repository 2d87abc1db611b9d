#pragma once

#include "IBFunctions_unit.h"
#include "Interaction.h"
#include "SampleTemplates.h"
#include "TestDatabase.h"
#include "TestSupport.h"
#include "Workstation.h"
#include "dm_unit.h"
#include "tabelix_unit.h"

// The program's data module `dm` and its main window `mainform`, made as start-up makes them
// and gone with this object: the window first, then the data module, whose connection closes
// with its default action. For tests that link the program's windows.
class ProgramWindows {
public:
    ProgramWindows() {
        dm = new Tdm;
        mainform = new Tmainform;
        SetMainWindowWidget(mainform);
    }
    ~ProgramWindows() {
        SetMainWindowWidget(nullptr);
        delete mainform;
        mainform = nullptr;
        delete dm;
        dm = nullptr;
    }
    ProgramWindows(const ProgramWindows&) = delete;
    ProgramWindows& operator=(const ProgramWindows&) = delete;

    // The program as the start-up leaves it on `file`: the connection values the start-up
    // sets are the file's, and the data module is connected with them. False when the
    // connection fails.
    static bool connect(const TestDatabase& file) {
        ConnectionName = file.connectionName();
        ConnectionUser = file.user();
        ConnectionPassword = file.password();
        return ConnectDatabase(ConnectionName, dm->IBDB, ConnectionUser, ConnectionPassword);
    }
    // The program as its own start-up leaves it on the database that the settings of `folder`
    // name, `file`: a whole program database, with the sample templates taken in, the own
    // organisation and two insurance companies; the start-up's boxes are cleared. False when
    // the start-up could not connect (its boxes are kept to say why).
    static bool startFromSettings(TestProgramFolder& folder, const TestDatabase& file) {
        WriteConnectionSettings(folder.path(), file);
        WriteSampleTemplates(folder.path());
        mainform->FormShow();
        if (!dm->IBDB.connected() || !StoreWorkstationDirectories(dm->IBDB)) {
            return false;
        }
        folder.ui().messages.clear();
        return true;
    }
};
