#pragma once

// The transaction: read-write, concurrency, wait.

#include <QList>

class IbDatabase;
class IbDataSet;
class IbStatement;

// How long a statement waits for a lock another workstation holds: 5 seconds, unless a test
// has set another wait for the transactions it starts from then on.
inline constexpr int LockTimeoutSeconds = 5;
int LockWaitSeconds();
void SetLockWaitSeconds(int seconds);

// Starting a running transaction does nothing, and so does rolling back one that is not
// running; committing one that is not running, with or without keeping it, throws IbError
// "Транзакция не активна". Every end of it closes the data sets that are open on it:
// commit(), rollback(), and a COMMIT or ROLLBACK statement executed on it. One destroyed while
// running ends by its default action, commit (a failing commit rolls back): the shared
// transaction's work is kept when the program ends normally.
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
    void commit();           // throws IbError, also when no transaction runs
    void rollback();         // throws IbError; nothing when no transaction runs
    // Commits the work done so far and keeps the transaction, with its open data sets and
    // their rows, running. Throws IbError, also when no transaction runs.
    void commitRetaining();
    // A rollback whose failure changes nothing for the caller: the engine drops a transaction
    // it cannot roll back, and so does this.
    void rollbackQuietly() noexcept;
    // Commit when active; on a failing commit, roll back. Used when the connection closes.
    void endByDefaultAction();

    unsigned int* handlePtr() { return &handle_; }

    void attach(IbDataSet* dataSet);
    void detach(IbDataSet* dataSet);

private:
    friend class IbStatement;
    // A statement of this transaction ended it in the engine (which has dropped the handle).
    void endedByStatement();
    void closeDataSets();
    IbDatabase* database_;
    unsigned int handle_ = 0;
    QList<IbDataSet*> dataSets_;
};
