/*
 * Runs statements whose rows are not wanted. The text is passed on before parameters are reached
 * or it executes; unchanged text keeps the parameter values already set.
 */
#include "IbSql.h"

IbSql::IbSql(IbDatabase* database, IbTransaction* transaction) {
    statement_.setDatabase(database);
    statement_.setTransaction(transaction);
}

IbParam& IbSql::paramByName(const QString& name) {
    statement_.setSql(sql_.join('\n'));
    return statement_.paramByName(name);
}

QList<IbParam>& IbSql::params() {
    statement_.setSql(sql_.join('\n'));
    return statement_.params();
}

void IbSql::execQuery() {
    statement_.setSql(sql_.join('\n'));
    statement_.execute();
    statement_.closeCursor();
}
