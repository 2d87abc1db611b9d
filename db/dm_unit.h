#pragma once

#include "DbfTable.h"
#include "FbClient.h"

#include <QString>

// The data module: the one connection, the one transaction and the shared data sets, alive
// for the whole run and re-bound by every window that uses them.
class Tdm {
public:
    Tdm();
    ~Tdm(); // closes the connection; open work ends by the default action, commit
    Tdm(const Tdm&) = delete;
    Tdm& operator=(const Tdm&) = delete;

    IbDatabase IBDB;
    IbTransaction IBTransaction1;
    IbQuery IBQuery1;
    IbQuery IBQuery2;
    IbQuery IBQuery3;
    IbQuery IBQuery5;
    IbQuery IBQuery6;
    IbTable IBTable1;
    DbfTable ATable1;
};

extern Tdm* dm;

// The connection values that the start-up sequence sets and the service windows read: the
// connection name (server, a colon, the database path; the bare path for the engine inside
// the program), the user and the password.
extern QString ConnectionName;
extern QString ConnectionUser;
extern QString ConnectionPassword;

// The database name as the start-up builds it: the path alone for the engine inside the
// program (an empty server), else server + ":" + path.
QString ConnectionNameOf(const QString& server, const QString& path);

// Sets ConnectionName, ConnectionUser and ConnectionPassword from the settings file, as the
// start-up reads them (and the restore and the recovery when the program has no connection);
// throws ECryptError for a stored password that cannot be unscrambled.
void ReadConnectionValues();

// The SMO_ID of the insurance company with exactly this name, or 0 (which is also the code
// of the fund's own row).
int SmoIdByName(const QString& name);
