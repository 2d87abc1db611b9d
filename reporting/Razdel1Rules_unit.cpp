#include "Razdel1Rules_unit.h"

#include "FbClient.h"
#include "Messages_unit.h"
#include "OwnOrganisation_unit.h"
#include "PeriodBoxes.h"
#include "ProgramFolder.h"
#include "Strings_unit.h"

#include <algorithm>

namespace {

// The value of line `line` in column 3 of a stored form; false with `check` saying why when
// the read failed or the text is no number.
bool ReadLineValue(IbDatabase& database, const QString& guid, int line, qint64& value,
                   Razdel1Check& check) {
    QString text;
    Razdel1Failure failure;
    if (ReadCell(database, guid, LineRow(line), ValueColumn, text, &failure) ==
        Razdel1Lookup::Failed) {
        check.fail(failure.queryMessage(), LongLogLines);
        check.readFailed = true;
        return false;
    }
    if (!CellValue(text, value)) {
        check.fail(QString("Неверный ввод !!! В строке %1 должно быть число !!!")
                       .arg(line, 2, 10, QChar('0')),
                   LongLogLines);
        check.notANumberLine = line;
        check.notANumber = text;
        return false;
    }
    return true;
}

// "7 (О'Кей-Мед)": the code of the company and its name, when it is known.
QString CompanyOf(const Razdel1MonthForm& form) {
    const QString code = QString::number(form.smoId);
    return form.smoName.isEmpty() ? code : code + " (" + form.smoName + ")";
}

// The inverse of LineRow for messages: row 3 gives "01" and row 11 gives "09".
QString LineNumber(int row) {
    return QString("%1").arg(row - 2, 2, 10, QChar('0'));
}

} // namespace

Razdel1Check CheckRazdel1Form(IbDatabase& database, const QString& guid) {
    Razdel1Check check;
    qint64 line02 = 0, line03 = 0, line04 = 0;
    if (!ReadLineValue(database, guid, 2, line02, check) ||
        !ReadLineValue(database, guid, 3, line03, check) ||
        !ReadLineValue(database, guid, 4, line04, check)) {
        return check;
    }
    if (line02 != line03 + line04) {
        check.fail(Rule1Broken, LongLogLines);
        return check;
    }
    qint64 line06 = 0, line07 = 0;
    if (!ReadLineValue(database, guid, 6, line06, check) ||
        !ReadLineValue(database, guid, 7, line07, check)) {
        return check;
    }
    if (line07 > line06) {
        check.fail(Rule2Broken, LongLogLines);
        return check;
    }
    // The other value lines take part in no rule, but the summary checks line 05 and totals
    // lines 01 to 09: a text there that is no number is refused now, not at the summary.
    for (int line : {1, 5, 8, 9}) {
        qint64 value = 0;
        if (!ReadLineValue(database, guid, line, value, check)) {
            return check;
        }
    }
    return check;
}

// The name comes from a sub-select limited to one row and the active test is an `exists`, so a
// company with several smo rows neither breaks the query nor repeats its form. The values are
// listed in the order of :ORG, :TREP and :DB.
Razdel1Statement MonthFormsStatement(int orgId, int trepId, const QDate& period) {
    return {"select r.guid, r.smo_id, (select first 1 n.name from smo n where n.smo_id = "
            "r.smo_id) from rp_rep r where r.org_id = :ORG and r.trep_id = :TREP and r.db = :DB "
            "and exists (select * from smo s where s.smo_id = r.smo_id and " +
                ActiveSmoCondition("s") + ") order by r.smo_id",
            {orgId, trepId, period}};
}

bool ReadMonthForms(IbDatabase& database, int orgId, int trepId, const QDate& period,
                    QList<Razdel1MonthForm>& forms, Razdel1Failure* failure) {
    // Cleared before the query, so a failed read leaves an empty list and not the forms of an
    // earlier call.
    forms.clear();
    IbQuery query;
    if (!RunRazdel1Query(database, query, MonthFormsStatement(orgId, trepId, period), failure)) {
        return false;
    }
    for (query.first(); !query.eof(); query.next()) {
        // The field numbers follow the select list of MonthFormsStatement: guid, smo_id, name. A
        // change there must be made here too.
        forms << Razdel1MonthForm{query.field(0).asString().trimmed(),
                                  int(query.field(1).asInteger()),
                                  query.field(2).asString().trimmed()};
    }
    query.close();
    return true;
}

bool CountActiveCompanies(IbDatabase& database, qint64& companies, Razdel1Failure* failure) {
    IbQuery query;
    if (!RunRazdel1Query(database, query,
                         {"select count(*) from smo where " + ActiveSmoCondition(), {}}, failure)) {
        return false;
    }
    // A count without grouping always yields one row, so no end-of-data test is needed.
    // `companies` is written only on success.
    companies = query.field(0).asInteger();
    query.close();
    return true;
}

bool CompaniesWithoutForm(IbDatabase& database, const QList<Razdel1MonthForm>& forms,
                          QStringList& names, Razdel1Failure* failure) {
    names.clear();
    IbQuery query;
    if (!RunRazdel1Query(
            database, query,
            {"select smo_id, name from smo where " + ActiveSmoCondition() + " order by name", {}},
            failure)) {
        return false;
    }
    for (query.first(); !query.eof(); query.next()) {
        const int smoId = int(query.field(0).asInteger());
        // Companies are matched by SMO_ID and not by name; the order of `names` comes from the
        // query's `order by`.
        const bool formed =
            std::any_of(forms.begin(), forms.end(),
                        [smoId](const Razdel1MonthForm& form) { return form.smoId == smoId; });
        if (!formed) {
            names << query.field(1).asString().trimmed();
        }
    }
    query.close();
    return true;
}

QString MissingFormsMessage(qint64 companies, qint64 forms, const QStringList& missing) {
    QString text = "Введены отчеты не по всем СМО !!! Должно быть " + QString::number(companies) +
                   ", а введено " + QString::number(forms);
    // The list is empty when the names could not be read, and the message then ends after the two
    // counts.
    if (!missing.isEmpty()) {
        text += "\nНет отчета за месяц по СМО: " + missing.join(", ");
    }
    return text;
}

Razdel1Line05 CheckLine05(IbDatabase& database, const QList<Razdel1MonthForm>& forms) {
    Razdel1Line05 result;
    bool foundZero = false;
    qint64 sum = 0; // ten-thousandths
    for (const Razdel1MonthForm& form : forms) {
        QString value;
        Razdel1Failure failure;
        if (ReadCell(database, form.guid, LineRow(5), ValueColumn, value, &failure) ==
            Razdel1Lookup::Failed) {
            result.failure = failure;
            return result;
        }
        // Skipped before the zero test, so that a line left blank is not taken for an entered
        // zero.
        if (value.isEmpty()) {
            continue;
        }
        // The text itself is compared, so only a plain "0" counts as an entered zero; the sum
        // alone could not tell it from a blank line.
        if (value == "0") {
            foundZero = true;
        }
        qint64 number = 0;
        if (!CellValue(value, number)) {
            result.notANumber =
                "\"" + value + "\" - неверное число в строке 05 отчета СМО " + CompanyOf(form);
            return result;
        }
        sum += number;
    }
    // With "5" and "-5" the sum is 0 and the line is not filled; a third form holding "0" makes it
    // filled.
    result.filled = foundZero || sum > 0;
    return result;
}

Razdel1Summary SummariseMonth(IbDatabase& database, const QList<Razdel1MonthForm>& forms, int rows,
                              int cols) {
    Razdel1Summary summary;
    for (const Razdel1MonthForm& form : forms) {
        Razdel1Cells cells;
        Razdel1Failure failure;
        if (!ReadCells(database, form.guid, cells, &failure)) {
            summary.fail(failure.queryMessage(), LongLogLines);
            return summary;
        }
        for (int r = FirstTotalRow; r <= LastTotalRow && r <= rows && ValueColumn <= cols; ++r) {
            const auto cell = cells.constFind({r, ValueColumn});
            if (cell == cells.cend() || cell->value.isEmpty()) {
                continue;
            }
            qint64 value = 0;
            if (!CellValue(cell->value, value)) {
                // One arg() call: a "%2" in the stored text stays as it is.
                summary.setOutcome(Outcome::generalError(
                    QString("Отчет не создан ! \"%1\" - неверное число в строке %2 отчета СМО %3")
                        .arg(cell->value, LineNumber(r), CompanyOf(form))));
                return summary;
            }
            qint64& total = summary.totals[r];
            if (__builtin_add_overflow(total, value, &total)) {
                summary.setOutcome(Outcome::generalError(
                    QString("Отчет не создан ! Итог строки %1 слишком велик").arg(LineNumber(r))));
                return summary;
            }
        }
        summary.formCells << cells;
    }
    return summary;
}

namespace {

// The month and year chosen, the own organisation known and the month's template found.
bool TakeMonth(IbDatabase& database, const Razdel1MonthChoice& choice, Razdel1MonthCheck& check) {
    if (!PeriodChosen(choice.month, choice.year)) {
        check.fail(PeriodNotChosen, ShortLogLines);
        return false;
    }
    check.periodText = PeriodDateText(choice.month, choice.year);
    if (!choice.orgKnown) {
        check.fail(OwnOrganisationMissing, ShortLogLines);
        return false;
    }
    Razdel1Failure failure;
    const Razdel1Lookup found = FindTemplateInForce(
        database, choice.orgType, QDate::fromString(check.periodText, "dd.MM.yyyy"), check.form,
        &failure);
    if (found == Razdel1Lookup::Failed) {
        check.fail(failure.queryMessage(), LongLogLines);
        return false;
    }
    if (found == Razdel1Lookup::Missing) {
        check.fail(choice.refused + " Не найден шаблон отчетной формы, действующий на " +
                       check.periodText + " для типа организации " +
                       QString::number(choice.orgType) +
                       ". Получите от ВТКУ файлы шаблонов (rp_trep.dbf, rp_tcell.dbf).",
                   ShortLogLines);
        return false;
    }
    return true;
}

// A read that ends the action: logged here, shown by the general error display.
bool ReadFailed(const Razdel1Failure& failure, Razdel1MonthCheck& check) {
    WriteLog(ProgramPath(MainLogName), failure.queryMessage(), LongLogLines);
    check.setOutcome(Outcome::generalError(failure.queryMessage()));
    return false;
}

// The month's forms that count, when there is one for every active company.
bool FormOfEveryCompany(IbDatabase& database, const Razdel1MonthChoice& choice,
                        Razdel1MonthCheck& check) {
    qint64 companies = 0;
    Razdel1Failure failure;
    if (!CountActiveCompanies(database, companies, &failure)) {
        return ReadFailed(failure, check);
    }
    if (!ReadMonthForms(database, choice.orgId, Razdel1TrepId,
                        QDate::fromString(check.periodText, "dd.MM.yyyy"), check.forms, &failure)) {
        return ReadFailed(failure, check);
    }
    if (companies == check.forms.size()) {
        return true;
    }
    QStringList missing;
    if (!CompaniesWithoutForm(database, check.forms, missing, &failure)) {
        WriteLog(ProgramPath(MainLogName), failure.queryMessage(), LongLogLines);
    }
    check.fail(MissingFormsMessage(companies, check.forms.size(), missing), LongLogLines);
    return false;
}

} // namespace

Razdel1MonthCheck CheckMonth(IbDatabase& database, const Razdel1MonthChoice& choice) {
    Razdel1MonthCheck check;
    if (TakeMonth(database, choice, check)) {
        FormOfEveryCompany(database, choice, check);
    }
    return check;
}
