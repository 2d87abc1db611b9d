#pragma once

#include "Outcome.h"
#include "Razdel1_unit.h"

#include <QDate>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

class IbDatabase;

// The rules of Section I: the checks of a saved form, and for a month the forms that count,
// the companies that must have one, line 05 and the totals of the summary print. Each rule
// reads what is stored, in the shared transaction, and gives what it found; the windows show
// it.

// Line NN of Section I is row NN + 2; its value stands in column 3.
inline constexpr int ValueColumn = 3;
inline constexpr int LineRow(int line) {
    return line + 2;
}

// Lines 01 to 09 (rows 3 to 11) are totalled over the month's forms in the summary print.
inline constexpr int FirstTotalRow = 3;
inline constexpr int LastTotalRow = 11;

// The cells read as numbers: by the checks of a saved form (all of lines 01 to 09), by line
// 05 of the summary file and by the totals of the summary print. They take a number only,
// stored in its one form (StoredNumberText). Row and column from 1.
inline constexpr bool IsNumberCell(int row, int column) {
    return column == ValueColumn && row >= FirstTotalRow && row <= LastTotalRow;
}

inline constexpr const char* Rule1Broken =
    "Неверный ввод !!! Строка 02 должна быть равна сумме строк 03 и 04 !!!";
inline constexpr const char* Rule2Broken =
    "Неверный ввод !!! Строка 07 должна быть меньше или равна строке 06 !!!";

// What the checks of a stored form found: both rules hold (success), or the message that says
// why not, to be shown and logged with 200 lines kept.
struct Razdel1Check : Outcome {
    bool readFailed = false; // a read failed: nothing is known of the form
    // The line whose stored text is no number, and that text.
    int notANumberLine = 0;
    QString notANumber;
};

// The two rules of a stored form, on the stored values of column 3 (CellValue; an empty or
// absent cell is 0): line 02 equals line 03 plus line 04, then line 07 is at most line 06;
// and every other line that the summary reads as a number (01, 05, 08, 09) is one. The lines
// are read in the order 02, 03, 04, 06, 07, 01, 05, 08, 09, each one checked to be a number
// when it is read; the first of a failed read ("Ошибка при выполнении запроса : ..."), a line
// that is no number ("Неверный ввод !!! В строке NN должно быть число !!!"), rule 1 broken and
// rule 2 broken ends the checks with its message.
Razdel1Check CheckRazdel1Form(IbDatabase& database, const QString& guid);

// A form that counts for the month.
struct Razdel1MonthForm {
    QString guid;
    int smoId = 0;
    QString smoName; // the company's name, for what is said about the form
};

// The forms of the month that count, in SMO_ID order: of the own organisation number, of
// template `trepId` and the period, and of an active insurance company (a form of another
// organisation or of a retired company does not stand in for a missing one).
Razdel1Statement MonthFormsStatement(int orgId, int trepId, const QDate& period);
bool ReadMonthForms(IbDatabase& database, int orgId, int trepId, const QDate& period,
                    QList<Razdel1MonthForm>& forms, Razdel1Failure* failure);
// The number of active insurance companies: those that must have a form.
bool CountActiveCompanies(IbDatabase& database, qint64& companies, Razdel1Failure* failure);
// The names of the active companies that have no form among `forms`, by name.
bool CompaniesWithoutForm(IbDatabase& database, const QList<Razdel1MonthForm>& forms,
                          QStringList& names, Razdel1Failure* failure);
// "Введены отчеты не по всем СМО !!! Должно быть " + companies + ", а введено " + forms, and
// the names of the companies without a form on a line of their own when they are known.
QString MissingFormsMessage(qint64 companies, qint64 forms, const QStringList& missing);

// The month a summary action (F6 or F7 of the summary window) is about, checked before its
// forms are used: the month and year chosen, the own organisation known, the template in
// force for the month (whose counts the forms are written and printed with; a form of another
// version has other cells), and a form for every active company.
struct Razdel1MonthChoice {
    QString month;
    QString year;
    bool orgKnown = false;
    int orgType = 0;
    int orgId = 0;
    QString refused; // begins the message of a month without a template
};
// The month passes, or why not: a refusal to show and log, or a general error (a read that
// failed, already logged, or a line 05 that is no number).
struct Razdel1MonthCheck : Outcome {
    QString periodText; // dd.MM.yyyy, once the month and year are chosen
    Razdel1Template form;
    QList<Razdel1MonthForm> forms;
};
Razdel1MonthCheck CheckMonth(IbDatabase& database, const Razdel1MonthChoice& choice);

// Line 05 of the month's forms: filled when one form holds exactly "0" there or the values of
// all add up to more than zero; an empty or absent line 05 adds nothing.
struct Razdel1Line05 {
    bool filled = false;
    std::optional<Razdel1Failure> failure; // a read failed
    // "\"<text>\" - неверное число в строке 05 отчета СМО <SMO_ID> (<name>)"
    QString notANumber;
};
Razdel1Line05 CheckLine05(IbDatabase& database, const QList<Razdel1MonthForm>& forms);

// The summary of a month's forms for its print: each form's stored cells, in the order of the
// forms, and the totals of column 3 of rows 3 to 11 (within the template's `rows` and `cols`),
// in ten-thousandths, of the rows where at least one form has a value (so that 5 and -5 give
// a total of 0, not the last form's text). It fails with the failed read's message, or with
// the general error "Отчет не создан ! ..." for a value that is no number or a total that is
// too large.
struct Razdel1Summary : Outcome {
    QList<Razdel1Cells> formCells;
    QMap<int, qint64> totals; // by row
};
Razdel1Summary SummariseMonth(IbDatabase& database, const QList<Razdel1MonthForm>& forms, int rows,
                              int cols);
