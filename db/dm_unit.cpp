#include "dm_unit.h"

#include "IBFunctions_unit.h"
#include "Settings_unit.h"

Tdm* dm = nullptr;
QString ConnectionName;
QString ConnectionUser;
QString ConnectionPassword;

Tdm::Tdm() : IBTransaction1(&IBDB) {
    IBDB.sqlDialect = 3;
    IBDB.setDefaultTransaction(&IBTransaction1);
    // IBQuery1-3 get their transaction from OpenQuery; 5 and 6 and the table are bound to the
    // one transaction from the start.
    for (IbQuery* query : {&IBQuery5, &IBQuery6}) {
        query->setDatabase(&IBDB);
        query->setTransaction(&IBTransaction1);
    }
    IBTable1.setDatabase(&IBDB);
    IBTable1.setTransaction(&IBTransaction1);
    ATable1.setOemTranslate(false);
}

Tdm::~Tdm() {
    // the program is ending; the engine has rolled back what it could not commit
    IBDB.closeQuietly();
}

int SmoIdByName(const QString& name) {
    int result = 0;
    IbQuery query;
    if (OpenQuery(dm->IBDB, query, "select * from smo where name = :NAME", {name})) {
        if (!query.isEmpty()) {
            result = int(query.fieldByName("SMO_ID").asInteger());
        }
    }
    query.close();
    return result;
}

QString ConnectionNameOf(const QString& server, const QString& path) {
    return server.isEmpty() ? path : server + ":" + path;
}

void ReadConnectionValues() {
    const TSettings settings = TSettings::Read();
    ConnectionName = ConnectionNameOf(settings.server(), settings.databaseFile());
    ConnectionUser = settings.userName();
    ConnectionPassword = settings.password();
}
