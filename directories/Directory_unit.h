#pragma once

// The statements of the directory windows: the levels of the medical institutions tree, the
// list of the insurance companies, and the names that the chooser of the own organisation
// takes with a code. Each list opens on the query it is given through OpenQuery (which logs a
// failure; the query then shows no rows) and stands on its first row.

#include "IbQuery.h"

#include <QString>
#include <QStringList>

class IbDatabase;

// The top-level entry that is a town divided into districts.
inline constexpr int DistrictsEntry = 27;

// What the entries directly below a top-level entry of the tree are: its institutions, or,
// below the entry 27, its districts with their institutions below them.
enum class LpuLevel { Institutions, Districts };
LpuLevel LevelBelow(int topLevelEntry);

// The top level (the towns and districts of the region), by name.
bool OpenLpuTopLevel(IbDatabase& database, IbQuery& query);
// The top level that the query shows, in the other order: by code after the order by name,
// by name after anything else.
bool ReorderLpuTopLevel(IbDatabase& database, IbQuery& query);
// The entries directly below `entry`, in the order the database gives.
bool OpenLpuLevelBelow(IbDatabase& database, IbQuery& query, int entry);
// The name of the institutions directory's entry with the code, read on `lookup`, which is
// closed after; empty when there is none.
QString LpuName(IbDatabase& database, IbQuery& lookup, int code);

// The medical institutions tree as the directory window and the chooser of the own
// organisation walk it, each level on a statement of its own: the top level, the entries below
// a top-level entry, and the institutions of a district of the entry 27.
class LpuTree {
public:
    explicit LpuTree(IbDatabase& database) : database_(database) {}

    static const QStringList TopLevelTitles;
    static const QStringList InstitutionTitles;

    // The top level by name, and then in the other order (ReorderLpuTopLevel).
    bool openTopLevel();
    bool reorderTopLevel();
    // The entries below the top-level entry, with the titles of what they are.
    bool openBelowTop(int topLevelEntry);
    // The institutions below the entry of the second level.
    bool openInstitutionsOf(int district);
    // The second level is no longer shown.
    void leaveBelowTop() { belowTopEntry_ = 0; }

    // The top-level entry the second level was opened for (0 when it is not shown), and what
    // that level holds: it stays so while the top level is moved to another row.
    int belowTopEntry() const { return belowTopEntry_; }
    LpuLevel belowTopHolds() const { return LevelBelow(belowTopEntry_); }
    QStringList belowTopTitles() const;

    IbQuery topLevel;
    IbQuery belowTop;
    IbQuery institutions;

private:
    IbDatabase& database_;
    int belowTopEntry_ = 0;
};

// Every insurance company, the fund's own row and those no longer in use too, by name.
bool OpenSmoList(IbDatabase& database, IbQuery& query);
// The list that the query shows, in the other order: by code after the order by name, by name
// after anything else.
bool ReorderSmoList(IbDatabase& database, IbQuery& query);
// The name of the insurance company with the code, read on `lookup`, which is closed after;
// empty when there is none.
QString SmoName(IbDatabase& database, IbQuery& lookup, int code);

// The directory that the chooser of the own organisation offers: the institutions when the
// organisation's type is exactly "ЛПУ", the insurance companies for any other text.
enum class ChooserDirectory { Smo, Lpu };
ChooserDirectory ChooserDirectoryFor(const QString& organisationType);
