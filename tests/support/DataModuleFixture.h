#pragma once

#include "DatabaseFixture.h"
#include "IBFunctions_unit.h"
#include "Interaction.h"
#include "SampleTemplates.h"
#include "Schema_unit.h"
#include "StatusBarWindow.h"
#include "TestDatabase.h"
#include "dm_unit.h"

#include <QTest>

// What a test of a window needs beyond the database fixture: the program's data module `dm`
// connected to the fixture's database, and the fixture's window as the main window. The data
// module goes first when the fixture goes, so that its connection closes (with its default
// action, commit) before the database file. For tests that link the windows' libraries.
class DataModuleFixture : public DatabaseFixture {
public:
    using DatabaseFixture::DatabaseFixture;
    ~DataModuleFixture() {
        SetMainWindowWidget(nullptr);
        delete dm;
        dm = nullptr;
    }

    // Makes `dm`, connects it and runs the start-up maintenance on it, which builds the
    // schema (with `sampleTemplates`, the sample Section I template files are laid into the
    // folder first and taken in). False when the connection fails; lastFailure() says why.
    bool startDataModule(bool sampleTemplates = false) {
        dm = new Tdm;
        SetMainWindowWidget(window.get());
        if (!ConnectDatabase(file->connectionName(), dm->IBDB, file->user(), file->password())) {
            return false;
        }
        if (sampleTemplates) {
            WriteSampleTemplates(folder.path());
        }
        StartupMaintenance(dm->IBDB, StatusBarWindow(StatusBar2, window.get(),
                                                     StatusBarWindow::Bar::ShownWhileLoading));
        return true;
    }

    // A statement run and committed through the data module's connection; a failure fails
    // the test with the engine's words.
    void exec(const QString& statement, const QList<QVariant>& params = {}) {
        QVERIFY2(ExecuteSql(dm->IBDB, statement, true, params), qPrintable(lastFailure()));
    }
    // The insurance companies of the month tests in place of the directory: three active
    // ones (3, 7 and 12) and one no longer in use (20).
    void storeTestCompanies() {
        exec("delete from smo");
        for (const QList<QVariant>& row :
             QList<QList<QVariant>>{{3, "Альфа-Страхование", "Fa"},
                                    {12, "Росгосстрах-Тальминск", "Fa"},
                                    {7, "О'Кей-Мед", "Fa"},
                                    {20, "Старая СМО", "Tr"}}) {
            exec("insert into smo (smo_id, name, prizn_old) values (:ID, :NAME, :OLD)", row);
        }
    }
    // The first column of what a query gives through the data module's connection.
    QStringList stored(const QString& statement, const QList<QVariant>& params = {}) {
        return QueryColumn(dm->IBDB, statement, params);
    }
};
