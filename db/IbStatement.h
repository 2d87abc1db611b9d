#pragma once

// A prepared DSQL statement with its parameters and its result columns.

#include "IbField.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>

class IbDatabase;
class IbTransaction;

// The ":NAME" markers of a statement's text. A marker is a ':' followed by a letter or '_' and
// then letters, digits, '_' and '$'; a ':' after another ':' starts none. Nothing inside a
// literal ('...' with '' for a quote, or q'{...}' with any delimiter), a quoted name ("..."),
// a "--" comment (to the end of its line: LF or CR) or a "/* */" comment (to the end of the
// text when it is not closed) is a marker.
struct ParamMarkers {
    QString text;         // the statement with each marker replaced by "?"
    QStringList names;    // each name once, as first written, in the order of first appearance
    QList<int> positions; // for each "?" of `text`, the index of its name in `names`
};
// Names that differ only in case are one parameter, as the engine's unquoted names are.
ParamMarkers ReplaceParams(const QString& sql);

// A parameter of a statement: named by its ":NAME" marker, or by its place.
class IbParam {
public:
    QString name() const { return name_; }
    void setAsString(const QString& text) { value_ = text; }
    void setAsInteger(qint64 value) { value_ = value; }
    void setValue(const QVariant& value) { value_ = value; }
    void clear() { value_ = QVariant(); }
    QVariant value() const { return value_; }

private:
    friend class IbStatement;
    QString name_;
    QVariant value_;
};

class IbStatement {
public:
    IbStatement();
    ~IbStatement();
    IbStatement(const IbStatement&) = delete;
    IbStatement& operator=(const IbStatement&) = delete;

    void setDatabase(IbDatabase* database);
    void setTransaction(IbTransaction* transaction);
    IbDatabase* database() const { return database_; }
    IbTransaction* transaction() const { return transaction_; }

    // The statement's text. With the parameter check on, ":NAME" markers (ReplaceParams)
    // name the parameters; with it off, the text goes to the engine as it stands and the
    // caller appends one parameter to params() for each "?".
    void setSql(const QString& text);
    QString sql() const { return sql_; }
    void setParamCheck(bool on);
    bool paramCheck() const { return paramCheck_; }

    QList<IbParam>& params() { return params_; }
    IbParam& paramByName(const QString& name); // throws IbError when there is none

    void prepare(); // throws IbError; done by execute() when needed
    void unprepare();
    bool prepared() const { return handle_ != 0; }
    bool isSelect() const { return isSelect_; }

    // Executes once. A select opens its cursor; fetch() then gives its rows. A COMMIT or
    // ROLLBACK statement ends the transaction as its commit() and rollback() do (with
    // RETAIN it goes on). SET TRANSACTION is refused by the engine, as the transaction is
    // running whenever a statement executes.
    void execute(); // throws IbError; starts the transaction when it is not active
    bool fetch(QList<QVariant>& row); // false after the last row
    void closeCursor();
    // The rows that the last execution inserted, updated or deleted. Asked of the engine
    // only when wanted: a load that inserts row after row never asks.
    int rowsAffected();

    const QList<IbField>& columns() const { return columns_; }

private:
    struct Impl;
    std::unique_ptr<Impl> d;
    void requireConnection(const char* operation) const;
    void parseParams();
    void readStatementType();
    void readColumns();
    void bindParams();
    int readRowsAffected();

    IbDatabase* database_ = nullptr;
    IbTransaction* transaction_ = nullptr;
    QString sql_;
    bool paramCheck_ = true;
    QList<IbParam> params_;
    QList<int> positions_; // for each "?" of the prepared text, its index in params_
    QString preparedText_;
    unsigned int handle_ = 0;
    int type_ = 0; // isc_info_sql_stmt_...
    bool isSelect_ = false;
    bool cursorOpen_ = false;
    int rowsAffected_ = 0;
    bool rowsAffectedKnown_ = true;
    QList<IbField> columns_;
    friend class IbDatabase;
};
