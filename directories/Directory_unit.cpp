#include "Directory_unit.h"

#include "IBFunctions_unit.h"

namespace {

// Rows with nppprev 0 form the top level; for other rows nppprev holds the npp of the entry above,
// which LpuBelow matches.
const char* const LpuByName = "select npp, name from lpu where nppprev = 0 order by name";
const char* const LpuByCode = "select npp, name from lpu where nppprev = 0 order by npp";
const char* const LpuBelow = "select npp, name from lpu where nppprev = :NPPPREV";
const char* const LpuNameByCode = "select name from lpu where npp = :NPP";

const char* const SmoByName = "select smo_id, name from smo order by name";
const char* const SmoByCode = "select smo_id, name from smo order by smo_id";
const char* const SmoNameByCode = "select name from smo where smo_id = :SMO_ID";

// The list in the order that follows the one the query shows.
bool Reorder(IbDatabase& database, IbQuery& query, const QString& byName, const QString& byCode) {
    // The text must equal the constant exactly apart from outer whitespace: after LpuByName comes
    // LpuByCode, and the next call, finding LpuByCode, returns to LpuByName.
    return OpenQuery(database, query, query.sqlText().trimmed() == byName ? byCode : byName);
}

QString NameByCode(IbDatabase& database, IbQuery& lookup, const QString& statement, int code) {
    QString name;
    // A failed open and an unknown code both leave the name empty, so callers cannot tell them
    // apart.
    if (OpenQuery(database, lookup, statement, {code}) && !lookup.isEmpty()) {
        name = lookup.field(0).asString();
    }
    lookup.close();
    return name;
}

} // namespace

LpuLevel LevelBelow(int topLevelEntry) {
    return topLevelEntry == DistrictsEntry ? LpuLevel::Districts : LpuLevel::Institutions;
}

bool OpenLpuTopLevel(IbDatabase& database, IbQuery& query) {
    return OpenQuery(database, query, LpuByName);
}

bool ReorderLpuTopLevel(IbDatabase& database, IbQuery& query) {
    return Reorder(database, query, LpuByName, LpuByCode);
}

bool OpenLpuLevelBelow(IbDatabase& database, IbQuery& query, int entry) {
    return OpenQuery(database, query, LpuBelow, {entry});
}

QString LpuName(IbDatabase& database, IbQuery& lookup, int code) {
    return NameByCode(database, lookup, LpuNameByCode, code);
}

const QStringList LpuTree::TopLevelTitles{"Код ЛПУ", "Название города(района)"};
const QStringList LpuTree::InstitutionTitles{"Код ЛПУ", "Наименование ЛПУ"};

bool LpuTree::openTopLevel() {
    return OpenLpuTopLevel(database_, topLevel);
}

bool LpuTree::reorderTopLevel() {
    return ReorderLpuTopLevel(database_, topLevel);
}

bool LpuTree::openBelowTop(int topLevelEntry) {
    belowTopEntry_ = topLevelEntry;
    return OpenLpuLevelBelow(database_, belowTop, topLevelEntry);
}

bool LpuTree::openInstitutionsOf(int district) {
    return OpenLpuLevelBelow(database_, institutions, district);
}

QStringList LpuTree::belowTopTitles() const {
    return belowTopHolds() == LpuLevel::Districts ? QStringList{"Код района", "Наименование района"}
                                                  : InstitutionTitles;
}

bool OpenSmoList(IbDatabase& database, IbQuery& query) {
    return OpenQuery(database, query, SmoByName);
}

bool ReorderSmoList(IbDatabase& database, IbQuery& query) {
    return Reorder(database, query, SmoByName, SmoByCode);
}

QString SmoName(IbDatabase& database, IbQuery& lookup, int code) {
    return NameByCode(database, lookup, SmoNameByCode, code);
}

ChooserDirectory ChooserDirectoryFor(const QString& organisationType) {
    return organisationType == "ЛПУ" ? ChooserDirectory::Lpu : ChooserDirectory::Smo;
}
