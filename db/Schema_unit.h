#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class IbDatabase;
class IbQuery;
class IbTable;
class FailureReporter;
class LoadWindow;

// The schema catalogue: its tables, each with its descriptor, in the order start-up checks
// them, and the indices.
struct CatalogueTable {
    QString name;
    QString descriptor;
};
const QList<CatalogueTable>& CatalogueTables();
// The descriptor of the table `name` of the catalogue; the empty text when it has none.
QString CatalogueDescriptor(const QString& name,
                            const QList<CatalogueTable>& catalogue = CatalogueTables());

struct CatalogueIndex {
    QString name;
    QString table;
    QString columns; // comma-separated, in the order of the index's segments
};
const QList<CatalogueIndex>& CatalogueIndices();

// The entry window's scratch table "tmp" is a global temporary table whose rows live as long
// as the connection: every workstation sees, clears and saves only its own rows. The
// statement that makes it from a "create table tmp (...)" statement, and whether the table
// of the database is of that kind (a database made by an earlier version has a table that
// all connections share; the entry window makes it anew). Throws IbError.
QString ScratchTableStatement(const QString& createTable);
bool ScratchTableIsPerConnection(IbDatabase& database);

// A column that start-up adds to an older table that lacks it.
struct CatalogueAddedColumn {
    QString table;
    QString column;
    QString typeLetter;
    QString length;
};
// The columns of lpu that the directory load writes beyond the first catalogue.
const QList<CatalogueAddedColumn>& LpuLoadColumns();

// The fund's own row of the insurance companies directory (SMO_ID 0), which the start-up
// puts back when it is missing and the directory load stores with the loaded rows.
inline constexpr const char* FundSmoRowInsert =
    "insert into smo(smo_id, name, prizn_old, prizn_pop, smo_assign) values "
    "(0, 'ТРВТКУ','Fa', 2, Null)";

// The start-up maintenance: structure check (with the fund's row), received template files,
// received script, index check, in this order. Asks nothing; reports into "tabelix.log"
// and, for failures, in boxes over the main window, in whose second status bar, shown for
// it, a template file's load shows its progress. Its statements are its own.
void StartupMaintenance(IbDatabase& database, const LoadWindow& mainWindow);

// The four steps, each on its own.
void CheckDatabaseStructure(IbDatabase& database, const FailureReporter& mainWindow);
void ProcessReceivedTemplates(IbDatabase& database, const LoadWindow& mainWindow);
void ProcessReceivedScript(IbDatabase& database, const FailureReporter& mainWindow);
void CheckDatabaseIndices(IbDatabase& database);

// The rows that come with a new database: the tables status_edit, status_err and type_org
// created from their descriptors in the catalogue and filled. Throws IbError, also for a
// lookup table the catalogue lacks.
void CreateLookupTables(IbDatabase& database,
                        const QList<CatalogueTable>& catalogue = CatalogueTables());
