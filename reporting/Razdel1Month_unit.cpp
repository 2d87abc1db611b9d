#include "Razdel1Month_unit.h"

#include "Messages_unit.h"
#include "ProgramFolder.h"

namespace {

const char* const Line05Empty = "Файл не создан ! Строка 05 должна быть заполнена хотя бы по "
                                "одной СМО за текущий отчетный период!!!";

// "12 (Росгосстрах-Тальминск)"
QString CompanyOf(const Razdel1MonthForm& form) {
    const QString code = QString::number(form.smoId);
    return form.smoName.isEmpty() ? code : code + " (" + form.smoName + ")";
}

// Every form of the month as a save checks it; false with the refusal or the error in `check`.
bool EveryFormHolds(IbDatabase& database, const Razdel1MonthChoice& choice,
                    Razdel1MonthCheck& check) {
    for (const Razdel1MonthForm& form : check.forms) {
        const Razdel1Check one = CheckRazdel1Form(database, form.guid);
        if (one.succeeded()) {
            continue;
        }
        if (one.readFailed) {
            WriteLog(ProgramPath(MainLogName), one.text(), LongLogLines);
            check.setOutcome(Outcome::generalError(one.text()));
        } else if (one.notANumberLine > 0) {
            // One arg() call: a "%2" in the stored text stays as it is.
            check.fail(QString("%1 \"%2\" - неверное число в строке %3 отчета СМО %4")
                           .arg(choice.refused, one.notANumber,
                                QString("%1").arg(one.notANumberLine, 2, 10, QChar('0')),
                                CompanyOf(form)),
                       LongLogLines);
        } else {
            check.fail(choice.refused + " Отчет СМО " + CompanyOf(form) + ": " + one.text(),
                       LongLogLines);
        }
        return false;
    }
    return true;
}

} // namespace

Razdel1MonthCheck CheckMonthForPrint(IbDatabase& database, const Razdel1MonthChoice& choice) {
    Razdel1MonthCheck check = CheckMonth(database, choice);
    if (check.succeeded()) {
        EveryFormHolds(database, choice, check);
    }
    return check;
}

Razdel1MonthCheck CheckMonthForSending(IbDatabase& database, const Razdel1MonthChoice& choice) {
    Razdel1MonthCheck check = CheckMonth(database, choice);
    if (check.failed()) {
        return check;
    }
    const Razdel1Line05 line05 = CheckLine05(database, check.forms);
    if (line05.failure) {
        WriteLog(ProgramPath(MainLogName), line05.failure->queryMessage(), LongLogLines);
        check.setOutcome(Outcome::generalError(line05.failure->queryMessage()));
        return check;
    }
    if (!line05.notANumber.isEmpty()) {
        check.setOutcome(Outcome::generalError(line05.notANumber));
        return check;
    }
    if (!line05.filled) {
        check.fail(Line05Empty, ShortLogLines);
        return check;
    }
    EveryFormHolds(database, choice, check);
    return check;
}

Razdel1MonthSend SendMonth(DbfTable& table, IbDatabase& database, const Razdel1MonthChoice& choice,
                           bool pack, QWidget* owner) {
    Razdel1MonthSend send;
    send.check = CheckMonthForSending(database, choice);
    if (send.check.failed()) {
        return send;
    }
    QList<Razdel1ExchangeInstance> forms;
    for (const Razdel1MonthForm& one : send.check.forms) {
        forms << Razdel1ExchangeInstance{one.guid,  choice.orgId,         send.check.periodText,
                                         one.smoId, send.check.form.rows, send.check.form.cols};
    }
    send.sent = SendRazdel1Forms(table, database, send.check.periodText, choice.orgId, forms,
                                 Razdel1SendOptions::Month(pack, owner));
    return send;
}
