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
        if (one.holds) {
            continue;
        }
        if (one.readFailed) {
            WriteLog(ProgramPath(MainLogName), one.message, 200);
            check.error = one.message;
        } else if (one.notANumberLine > 0) {
            // One arg() call: a "%2" in the stored text stays as it is.
            check.refusal =
                QString("%1 \"%2\" - неверное число в строке %3 отчета СМО %4")
                    .arg(choice.refused, one.notANumber,
                         QString("%1").arg(one.notANumberLine, 2, 10, QChar('0')), CompanyOf(form));
        } else {
            check.refusal = choice.refused + " Отчет СМО " + CompanyOf(form) + ": " + one.message;
        }
        check.refusalLines = 200;
        check.passed = false;
        return false;
    }
    return true;
}

} // namespace

Razdel1MonthCheck CheckMonthForPrint(IbDatabase& database, const Razdel1MonthChoice& choice) {
    Razdel1MonthCheck check = CheckMonth(database, choice);
    if (check.passed) {
        EveryFormHolds(database, choice, check);
    }
    return check;
}

Razdel1MonthCheck CheckMonthForSending(IbDatabase& database, const Razdel1MonthChoice& choice) {
    Razdel1MonthCheck check = CheckMonth(database, choice);
    if (!check.passed) {
        return check;
    }
    check.passed = false;
    const Razdel1Line05 line05 = CheckLine05(database, check.forms);
    if (line05.failure) {
        WriteLog(ProgramPath(MainLogName), line05.failure->queryMessage(), 200);
        check.error = line05.failure->queryMessage();
        return check;
    }
    if (!line05.notANumber.isEmpty()) {
        check.error = line05.notANumber;
        return check;
    }
    if (!line05.filled) {
        check.refusal = Line05Empty;
        check.refusalLines = 100;
        return check;
    }
    check.passed = EveryFormHolds(database, choice, check);
    return check;
}

Razdel1MonthSend SendMonth(DbfTable& table, IbDatabase& database, const Razdel1MonthChoice& choice,
                           bool pack, QWidget* owner) {
    Razdel1MonthSend send;
    send.check = CheckMonthForSending(database, choice);
    if (!send.check.passed) {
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
