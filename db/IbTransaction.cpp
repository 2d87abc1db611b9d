#include "IbTransaction.h"

#include "IbDataSet.h"
#include "IbDatabase.h"
#include "IbStatus.h"

#include <QtGlobal>
#include <atomic>

namespace {
std::atomic<int> LockWait{LockTimeoutSeconds};
const char* const NotRunningText = "Транзакция не активна";
} // namespace

int LockWaitSeconds() {
    return LockWait;
}

void SetLockWaitSeconds(int seconds) {
    LockWait = qBound(1, seconds, 127);
}

IbTransaction::IbTransaction(IbDatabase* database) : database_(database) {}

IbTransaction::~IbTransaction() {
    // The end comes first, as it still needs the attached data sets and the database. Data sets
    // that outlive the transaction then lose their pointer to it, so that none is left dangling.
    endByDefaultAction();
    for (IbDataSet* dataSet : dataSets_) {
        dataSet->transaction_ = nullptr;
    }
    if (database_ && database_->defaultTransaction() == this) {
        database_->setDefaultTransaction(nullptr);
    }
}

void IbTransaction::startTransaction() {
    if (inTransaction()) {
        return;
    }
    if (!database_ || !database_->connected()) {
        throw IbError("Transaction::Start", "Нет соединения с базой данных");
    }
    // A lock that another workstation holds is waited for five seconds at most: the action
    // then ends with the engine's lock time-out, which says so, instead of freezing the window.
    const char tpb[] = {isc_tpb_version3,
                        isc_tpb_write,
                        isc_tpb_concurrency,
                        isc_tpb_wait,
                        isc_tpb_lock_timeout,
                        4,
                        char(LockWaitSeconds()),
                        0,
                        0,
                        0};
    ISC_STATUS_ARRAY status;
    isc_tr_handle handle = 0;
    isc_start_transaction(status, &handle, 1, database_->handlePtr(), short(sizeof tpb), tpb);
    ib::Check(status, "Transaction::Start");
    handle_ = handle;
}

void IbTransaction::commit() {
    if (!inTransaction()) {
        throw IbError("Transaction::Commit", NotRunningText);
    }
    closeDataSets();
    ISC_STATUS_ARRAY status;
    isc_commit_transaction(status, &handle_);
    // A failed commit leaves the transaction running for a rollback.
    ib::Check(status, "Transaction::Commit");
}

void IbTransaction::rollback() {
    if (!inTransaction()) {
        return;
    }
    closeDataSets();
    ISC_STATUS_ARRAY status;
    isc_rollback_transaction(status, &handle_);
    if (ib::Failed(status)) {
        handle_ = 0; // the engine drops a transaction it cannot roll back
        ib::Raise("Transaction::Rollback", status);
    }
}

void IbTransaction::commitRetaining() {
    if (!inTransaction()) {
        throw IbError("Transaction::CommitRetaining", NotRunningText);
    }
    ISC_STATUS_ARRAY status;
    isc_commit_retaining(status, &handle_);
    ib::Check(status, "Transaction::CommitRetaining");
}

void IbTransaction::rollbackQuietly() noexcept {
    try {
        rollback();
    } catch (const IbError&) {
        // rollback() has let the transaction go
    }
    handle_ = 0;
}

void IbTransaction::endByDefaultAction() {
    if (!inTransaction()) {
        return;
    }
    try {
        commit();
    } catch (const IbError&) {
        rollbackQuietly();
    }
}

void IbTransaction::endedByStatement() {
    // Cleared before the data sets close, so that inTransaction() is already false while they do
    // and the dropped handle is not used again.
    handle_ = 0;
    closeDataSets();
}

void IbTransaction::attach(IbDataSet* dataSet) {
    if (!dataSets_.contains(dataSet)) {
        dataSets_ << dataSet;
    }
}

void IbTransaction::detach(IbDataSet* dataSet) {
    dataSets_.removeAll(dataSet);
}

void IbTransaction::closeDataSets() {
    // A copy is walked, so a detach() during the loop cannot upset the iteration.
    const QList<IbDataSet*> open = dataSets_;
    for (IbDataSet* dataSet : open) {
        if (dataSet->active()) {
            dataSet->beforeTransactionEnd();
        }
    }
}
