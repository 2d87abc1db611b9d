/*
 * Runs a statement and, when it is a select, keeps its rows in the data set. Text, database and
 * transaction reach the statement just before it is used, so edits of the text list take effect
 * then.
 */
#include "IbQuery.h"

IbQuery::IbQuery() = default;

IbQuery::~IbQuery() {
    IbQuery::close();
}

void IbQuery::setSql(const QString& text) {
    sql_ = text.split('\n');
}

// An unchanged text keeps the parameters' values and the prepared handle; a changed one drops
// both.
void IbQuery::syncStatement() {
    statement_.setDatabase(database_);
    statement_.setTransaction(transaction_);
    statement_.setSql(sqlText());
}

QList<IbParam>& IbQuery::params() {
    syncStatement();
    return statement_.params();
}

IbParam& IbQuery::paramByName(const QString& name) {
    syncStatement();
    return statement_.paramByName(name);
}

void IbQuery::prepare() {
    syncStatement();
    statement_.prepare();
}

void IbQuery::open() {
    close();
    syncStatement();
    statement_.execute();
    if (statement_.isSelect()) {
        loadRows(statement_);
    }
}

void IbQuery::execSql() {
    close();
    syncStatement();
    statement_.execute();
    statement_.closeCursor();
}

void IbQuery::close() {
    statement_.closeCursor();
    IbDataSet::close();
}

void IbQuery::unprepare() {
    close();
    statement_.unprepare();
}
