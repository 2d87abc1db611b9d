#pragma once

#include "Interaction.h"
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
};
