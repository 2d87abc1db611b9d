#pragma once

#include "ExchangeFile_unit.h"
#include "Razdel1Rules_unit.h"

class IbDatabase;
class QWidget;

// The month's actions of the summary window: the file of the month's forms for the fund (F6)
// and the summary print (F7). Both take the same forms (CheckMonth) and check every one of
// them as a save does (CheckRazdel1Form): a form whose rule is broken, or whose line the
// summary reads as a number is no number, refuses the month, naming the company:
// choice.refused + " Отчет СМО 12 (Росгосстрах-Тальминск): " + the check's message, or
// choice.refused + " \"<text>\" - неверное число в строке NN отчета СМО 12 (...)".

// F7: the month checked, and every form's checks.
Razdel1MonthCheck CheckMonthForPrint(IbDatabase& database, const Razdel1MonthChoice& choice);
// F6: the month checked, line 05 filled (CheckLine05), and every form's checks.
Razdel1MonthCheck CheckMonthForSending(IbDatabase& database, const Razdel1MonthChoice& choice);

// What the month's send did: its checks (passed false: refused, nothing written) and the send.
struct Razdel1MonthSend {
    Razdel1MonthCheck check;
    Razdel1SendOutcome sent;
};
// F6 of the summary window: CheckMonthForSending, then the forms sent (SendRazdel1Forms with
// the month's options) in SMO_ID order, each with the own organisation's number.
Razdel1MonthSend SendMonth(DbfTable& table, IbDatabase& database, const Razdel1MonthChoice& choice,
                           bool pack, QWidget* owner);
