#pragma once

// What the window benchmarks share: a seam that records the boxes, drives the windows and
// answers the start of other programs, and a program folder in memory with its own embedded
// database, a main window with its status bar and the start-up maintenance done.

#include "DesktopInteraction.h"
#include "FbClient.h"
#include "IBFunctions_unit.h"
#include "Interaction.h"
#include "LoadBench.h"
#include "ProgramFolder.h"
#include "SampleTemplates.h"
#include "Schema_unit.h"
#include "StatusBar.h"
#include "StatusBarWindow.h"
#include "dm_unit.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>

class BenchInteraction : public DesktopInteraction {
public:
    QStringList messages;
    int programsStarted = 0;
    std::function<void(QDialog*)> driver;

    void showMessage(QWidget*, const QString&, const QString& text, Icon) override {
        messages << text;
    }
    Button ask(QWidget*, const QString& caption, const QString& text, Icon,
               const QList<Button>& buttons) override {
        messages << caption + ": " + text;
        return buttons.value(0, Button::Ok);
    }
    int execModal(QDialog* dialog) override {
        dialog->show();
        QApplication::processEvents();
        if (driver) {
            driver(dialog);
        }
        dialog->reject();
        dialog->hide();
        return dialog->result();
    }
    // Nothing is started: a benchmark measures the program, not the spreadsheet program.
    RunResult runProgram(const QString&, const QStringList&, bool) override {
        ++programsStarted;
        return RunResult{true, 0, {}};
    }
    RunResult openFile(const QString&, const QString&, std::function<void(int)>) override {
        ++programsStarted;
        return RunResult{true, 0, {}};
    }
};

inline bool Fail(const QString& text) {
    std::fprintf(stderr, "%s\n", qPrintable(text));
    return false;
}

// The time a step takes with the window's events handled, in nanoseconds.
inline qint64 Timed(const std::function<void()>& step) {
    QElapsedTimer timer;
    timer.start();
    step();
    QApplication::processEvents();
    return timer.nsecsElapsed();
}

class BenchProgram {
public:
    // In memory where the system has a memory file system: with forced writes on a disk,
    // the wait for the disk varies from run to run by more than the windows' work costs.
    explicit BenchProgram(const QString& name)
        : folder_(QDir("/dev/shm").exists() ? "/dev/shm/" + name + "-XXXXXX"
                                            : QDir::tempPath() + "/" + name + "-XXXXXX") {
        SetProgramFolder(folder_.path());
        SetUserInteraction(&interaction);
    }
    ~BenchProgram() {
        SetMainWindowWidget(nullptr);
        delete dm;
        dm = nullptr;
        SetUserInteraction(nullptr);
    }
    BenchProgram(const BenchProgram&) = delete;
    BenchProgram& operator=(const BenchProgram&) = delete;

    QString path() const { return folder_.path(); }

    // A new database, the main window and the start-up with the sample templates; false
    // (with the reason printed) when it could not be made.
    bool start() {
        const QString gdb = folder_.filePath("bench.gdb");
        IbDatabase::createDatabase(gdb, "SYSDBA", "", 4096, "WIN1251");
        dm = new Tdm;
        if (!ConnectDatabase(gdb, dm->IBDB, "SYSDBA", "")) {
            return Fail("no connection");
        }
        TStatusBar* bar = ShowStatusWindow(window);
        QDir(folder_.path()).mkpath("arh/in");
        WriteSampleTemplates(folder_.path());
        StartupMaintenance(dm->IBDB,
                           StatusBarWindow(bar, &window, StatusBarWindow::Bar::ShownWhileLoading));
        if (!interaction.messages.isEmpty()) {
            Fail("start-up showed: " + interaction.messages.join(" | "));
        }
        return true;
    }

    BenchInteraction interaction;
    QMainWindow window;

private:
    QTemporaryDir folder_;
};
