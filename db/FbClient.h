#pragma once

// A small wrapper of the Firebird client library: the connection, the one transaction,
// buffered queries, a plain statement object and an editable table data set. Texts cross
// the connection as Windows-1251 bytes and are Unicode (QString) on this side.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <stdexcept>
#include <vector>

class IbTransaction;
class IbDataSet;
class IbStatement;

// A failure reported by the database engine or by the wrapper. The text is the engine's
// full message (all its lines), prefixed by nothing.
class IbError : public std::runtime_error {
public:
    IbError(const QString& text, int sqlCode = 0, long gdsCode = 0);
    QString text() const { return QString::fromStdString(what()); }
    int sqlCode() const { return sqlCode_; }
    long gdsCode() const { return gdsCode_; }

private:
    int sqlCode_;
    long gdsCode_;
};

QByteArray ToWin1251(const QString& text);
QString FromWin1251(const QByteArray& bytes);

// The database connection. `params` holds the connection parameters as "name=value" lines
// (user_name, password, lc_ctype, force_write, role); `databaseName` is a plain path for
// the engine inside the program or "host:path" for a server.
class IbDatabase {
public:
    IbDatabase();
    ~IbDatabase(); // closes the connection
    IbDatabase(const IbDatabase&) = delete;
    IbDatabase& operator=(const IbDatabase&) = delete;

    QStringList params;
    QString databaseName;
    int sqlDialect = 3;
    bool loginPrompt = false;

    void setDefaultTransaction(IbTransaction* transaction);
    IbTransaction* defaultTransaction() const { return defaultTransaction_; }

    void open();  // throws IbError
    void close(); // ends an active default transaction by its default action, commit
    bool connected() const { return handle_ != 0; }

    // Creates a new database file (the connection is not kept).
    static void createDatabase(const QString& name, const QString& user, const QString& password,
                               int pageSize, const QString& characterSet);

    // Names of the user tables, as the engine stores them (upper case, trimmed).
    QStringList tableNames();

    unsigned int* handlePtr() { return &handle_; }

private:
    friend class IbStatement;
    unsigned int handle_ = 0;
    IbTransaction* defaultTransaction_ = nullptr;
    QList<IbStatement*> statements_; // bound to this connection; unprepared when it closes
};

// The transaction: read-write, concurrency, wait. Starting a running transaction does
// nothing; ending it (commit or rollback) closes every data set that is open on it. One
// destroyed while active ends by its default action, commit.
class IbTransaction {
public:
    explicit IbTransaction(IbDatabase* database = nullptr);
    ~IbTransaction();
    IbTransaction(const IbTransaction&) = delete;
    IbTransaction& operator=(const IbTransaction&) = delete;

    void setDatabase(IbDatabase* database) { database_ = database; }
    IbDatabase* database() const { return database_; }

    bool inTransaction() const { return handle_ != 0; }
    void startTransaction(); // throws IbError
    void commit();           // throws IbError
    void rollback();         // throws IbError
    // Commit when active; on a failing commit, roll back. Used when the connection closes.
    void endByDefaultAction();

    unsigned int* handlePtr() { return &handle_; }

    void attach(IbDataSet* dataSet);
    void detach(IbDataSet* dataSet);

private:
    void closeDataSets();
    IbDatabase* database_;
    unsigned int handle_ = 0;
    QList<IbDataSet*> dataSets_;
};

// One column of a result or one field of a table row.
class IbField {
public:
    enum class Kind { Text, Integer, Numeric, Float, Date, Time, Timestamp, Blob, Boolean };

    QString name() const { return name_; }
    Kind kind() const { return kind_; }
    int scale() const { return scale_; } // digits after the point of a numeric
    int size() const { return size_; }   // character length of a text column
    bool isNull() const { return value_.isNull(); }
    QVariant value() const { return value_; }

    // The text form: numbers in decimal with "." as the point, dates "dd.MM.yyyy",
    // timestamps "dd.MM.yyyy HH:mm:ss", null as the empty text.
    QString asString() const;
    qint64 asInteger() const; // null gives 0; text that is not a number gives 0
    double asFloat() const;
    QDate asDate() const;

    // Assignment, for rows of an IbTable that are being inserted or edited. The empty text
    // makes the field null; text for a text column is cut to the column's length.
    void setAsString(const QString& text);
    void setAsInteger(qint64 value);
    void setValue(const QVariant& value);
    void clear();

private:
    friend class IbStatement;
    friend class IbDataSet;
    friend class IbTable;
    QString name_;
    Kind kind_ = Kind::Text;
    int scale_ = 0;
    int size_ = 0;
    QVariant value_;
    bool assigned_ = false;
};

// A named parameter of a statement (":NAME" in the statement's text).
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

// A prepared DSQL statement with its parameters and its result columns.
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

    // The statement's text. With the parameter check on, ":NAME" outside quotes and
    // comments marks a parameter; with it off, the text goes to the engine as it stands.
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

    // Executes once. A select opens its cursor; fetch() then gives its rows.
    void execute(); // throws IbError; starts the transaction when it is not active
    bool fetch(QList<QVariant>& row); // false after the last row
    void closeCursor();
    int rowsAffected() const { return rowsAffected_; }

    const QList<IbField>& columns() const { return columns_; }

private:
    struct Impl;
    std::unique_ptr<Impl> d;
    void parseParams();
    void bindParams();
    void readColumns();
    QVariant columnValue(int index);

    IbDatabase* database_ = nullptr;
    IbTransaction* transaction_ = nullptr;
    QString sql_;
    bool paramCheck_ = true;
    QList<IbParam> params_;
    QList<int> positions_; // for each "?" of the prepared text, its index in params_
    QString preparedText_;
    unsigned int handle_ = 0;
    bool isSelect_ = false;
    bool cursorOpen_ = false;
    int rowsAffected_ = 0;
    QList<IbField> columns_;
    friend class IbDataSet;
    friend class IbDatabase;
};

// A data set over the rows of a statement, all fetched when it opens. It is closed when its
// transaction ends.
class IbDataSet {
public:
    virtual ~IbDataSet();

    void setDatabase(IbDatabase* database);
    void setTransaction(IbTransaction* transaction);
    IbDatabase* database() const { return database_; }
    IbTransaction* transaction() const { return transaction_; }

    bool active() const { return active_; }
    virtual void close();

    void first();
    void next();
    void prior();
    void last();
    bool eof() const;
    bool bof() const;
    bool isEmpty() const { return rows_.empty(); }
    int recordCount() const { return int(rows_.size()); }
    int recNo() const { return current_ + 1; } // 1-based; 0 when empty

    int fieldCount() const { return int(fields_.size()); }
    IbField& field(int index) { return fields_[index]; }
    IbField& fieldByName(const QString& name); // throws IbError when there is none
    IbField* findField(const QString& name);

protected:
    IbDataSet() = default;
    void loadRows(IbStatement& statement); // fetches every row of an executed select
    void showRow();                        // copies the current row into the fields
    void beforeTransactionEnd() { close(); }
    friend class IbTransaction;
    friend class IbDatabase;

    IbDatabase* database_ = nullptr;
    IbTransaction* transaction_ = nullptr;
    bool active_ = false;
    QList<IbField> fields_;
    std::vector<QList<QVariant>> rows_;
    int current_ = -1;
};

// A query: Open runs the statement; a select fills the data set with its rows, any other
// statement just runs (its changes stay pending in the transaction).
class IbQuery : public IbDataSet {
public:
    IbQuery();
    ~IbQuery() override;

    QStringList& sql() { return sql_; }
    void setSql(const QString& text);
    QString sqlText() const { return sql_.join('\n'); }
    void setParamCheck(bool on) { statement_.setParamCheck(on); }

    QList<IbParam>& params();
    IbParam& paramByName(const QString& name);

    void prepare();
    void open();    // throws IbError
    void execSql(); // throws IbError; for statements that give no rows
    void close() override;
    void unprepare();

private:
    void syncStatement();
    QStringList sql_;
    IbStatement statement_;
};

// The plain statement object: holds a text, executes it, no result buffering.
class IbSql {
public:
    IbSql(IbDatabase* database = nullptr, IbTransaction* transaction = nullptr);
    QStringList& sql() { return sql_; }
    void setSql(const QString& text) { sql_ = QStringList{text}; }
    void setParamCheck(bool on) { statement_.setParamCheck(on); }
    void setDatabase(IbDatabase* database) { statement_.setDatabase(database); }
    void setTransaction(IbTransaction* transaction) { statement_.setTransaction(transaction); }
    IbParam& paramByName(const QString& name);
    QList<IbParam>& params(); // in the order of their first appearance
    void execQuery();         // throws IbError
    void close() { statement_.closeCursor(); }

private:
    QStringList sql_;
    IbStatement statement_;
};

// The table data set: every row of a table (with its RDB$DB_KEY), with insert and edit
// of rows. Text assigned to a text field is cut to the column's length; the empty text
// makes a field null.
class IbTable : public IbDataSet {
public:
    IbTable();
    ~IbTable() override;

    void setTableName(const QString& name) { tableName_ = name; }
    QString tableName() const { return tableName_; }

    void open(); // throws IbError
    void close() override;

    void insert(); // a new empty row, not yet stored
    void append() { insert(); }
    void edit(); // the current row
    void post(); // stores the row; throws IbError
    void cancel();
    enum class State { Browse, Insert, Edit, Inactive };
    State state() const { return state_; }

private:
    void prepareStatements();
    QString tableName_;
    State state_ = State::Inactive;
    QList<IbField> saved_;
    std::vector<QByteArray> keys_; // RDB$DB_KEY of each row, parallel to rows_
    std::unique_ptr<IbStatement> insert_;
    std::unique_ptr<IbStatement> update_;
};
