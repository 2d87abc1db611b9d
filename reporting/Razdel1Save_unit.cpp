#include "Razdel1Save_unit.h"

#include "FbClient.h"

namespace {

const char* const FormRemovedElsewhere = "Этот отчет удален на другом рабочем месте.";

int ErrorStatusOf(const Razdel1Check& check) {
    return check.succeeded() ? ErrNone : ErrFound;
}

} // namespace

Razdel1SaveOutcome SaveRazdel1Form(IbDatabase& database, IbDataSet& table, const QString& guid,
                                   int rows, int cols) {
    Razdel1SaveOutcome outcome;
    Razdel1Failure failure;
    // The grid's edits went into the scratch table in this transaction before the save: a save
    // that fails takes back only its own work.
    if (ExecuteRazdel1(database, {"savepoint razdel1_save", {}}, &failure) < 0) {
        outcome.fail(failure.queryMessage(), LongLogLines);
        return outcome;
    }
    const auto takeBack = [&](const QString& message, bool conflict) {
        outcome.fail(message, LongLogLines);
        outcome.conflict = conflict;
        if (conflict) {
            table.close();
            database.defaultTransaction()->rollbackQuietly();
        } else {
            Razdel1Failure ignored;
            ExecuteRazdel1(database, {"rollback to savepoint razdel1_save", {}}, &ignored);
        }
        return outcome;
    };

    QString message;
    bool conflict = false;
    if (!WriteScratchCells(database, table, guid, rows, cols, message, conflict)) {
        return takeBack(message, conflict);
    }
    // The rules are checked on what has just been written; a broken one undoes nothing, and
    // the error status that the list shows says so.
    const Razdel1Check check = CheckRazdel1Form(database, guid);
    if (check.readFailed) {
        return takeBack(check.text(), false);
    }
    const Razdel1Statement status{"update rp_rep set err = :ERR where guid = :GUID",
                                  {ErrorStatusOf(check), guid}};
    IbStatement update;
    update.setDatabase(&database);
    update.setTransaction(database.defaultTransaction());
    update.setSql(status.text);
    try {
        update.params()[0].setValue(status.values[0]);
        update.params()[1].setValue(status.values[1]);
        update.execute();
    } catch (const IbError& e) {
        return takeBack(Razdel1Failure{status.shown(), e.text()}.queryMessage(), e.conflict());
    }
    if (update.rowsAffected() == 0) {
        return takeBack(FormRemovedElsewhere, true);
    }
    if (!CommitScratchSave(database, table, message)) {
        return takeBack(message, false);
    }
    outcome.rules = check;
    return outcome;
}

QString Razdel1ErrorStatus::line() const {
    QString text = "Статус ошибочности: " + this->text;
    if (!reason.isEmpty()) {
        text += " — " + reason;
    }
    return text;
}

bool ReadErrorStatus(IbDatabase& database, const QString& guid, Razdel1ErrorStatus& status,
                     Razdel1Failure* failure) {
    status = Razdel1ErrorStatus();
    Razdel1Instance instance;
    if (FindInstanceByGuid(database, guid, instance, failure) != Razdel1Lookup::Found) {
        return false;
    }
    status.err = instance.err;
    IbQuery query;
    if (!RunRazdel1Query(database, query,
                         {"select text from status_err where id = :ID", {instance.err}}, failure)) {
        return false;
    }
    status.text =
        query.eof() ? "код " + QString::number(instance.err) : query.field(0).asString().trimmed();
    query.close();
    if (instance.err == ErrFound) {
        const Razdel1Check check = CheckRazdel1Form(database, guid);
        if (check.failed() && !check.readFailed) {
            status.reason = check.text();
        }
    }
    return true;
}

bool RecordFirstCheck(IbDatabase& database, const QString& guid, const Razdel1Check& check,
                      Razdel1Failure* failure) {
    if (check.readFailed) {
        return true;
    }
    const int changed =
        ExecuteRazdel1(database,
                       {"update rp_rep set err = :ERR where guid = :GUID and err = :NOT_CHECKED",
                        {ErrorStatusOf(check), guid, ErrNotChecked}},
                       failure);
    if (changed < 0) {
        return false;
    }
    if (changed > 0) {
        try {
            database.defaultTransaction()->commitRetaining();
        } catch (const IbError& e) {
            if (failure) {
                *failure = {"commit retain", e.text()};
            }
            return false;
        }
    }
    return true;
}
