#include "Razdel1Forming_unit.h"

#include "FbClient.h"
#include "Messages_unit.h"
#include "OwnOrganisation_unit.h"
#include "PeriodBoxes.h"
#include "ProgramFolder.h"
#include "Strings_unit.h"

#include <QList>
#include <QStringList>

namespace {

// One forming, step by step; each step that fails puts its failure into the outcome.
class Forming {
public:
    Forming(IbDatabase& database, IbTable& scratch, const Razdel1FormingChoice& choice)
        : database_(database), scratch_(scratch), choice_(choice) {}

    Razdel1Forming run() {
        if (!startInstance() || !readOrganisation() || !findTemplate()) {
            return outcome_;
        }
        if (!choice_.edit && !findOrCreateInstance()) {
            return outcome_;
        }
        // Every cell is read before the scratch table is touched: up to here a failure leaves
        // the grid showing the form it showed.
        QList<QStringList> values;
        if (!readFormCells(values)) {
            takeBackForming();
            return outcome_;
        }
        // From here on the previous form's scratch rows are given up.
        if (!prepareScratchTable() || !fillScratchTable(values)) {
            scratch_.close();
            outcome_.clearGrid = true;
            return outcome_;
        }
        return outcome_;
    }

private:
    bool fail(const QString& text) {
        outcome_.fail(text, LongLogLines);
        return false;
    }
    // A lookup that failed fails the step, and so does a row not found when `missing` is
    // given.
    bool lookedUp(Razdel1Lookup lookup, const Razdel1Failure& failure,
                  const QString& missing = QString()) {
        if (lookup == Razdel1Lookup::Failed) {
            return fail(failure.queryMessage());
        }
        if (lookup == Razdel1Lookup::Missing && !missing.isEmpty()) {
            return fail(missing);
        }
        return true;
    }

    // The form opened for editing, or the period of the new form the boxes choose.
    bool startInstance() {
        Razdel1Instance& instance = outcome_.instance;
        if (choice_.edit) {
            Razdel1Failure failure;
            return lookedUp(
                FindInstanceByGuid(database_, choice_.editGuid, instance, &failure), failure,
                "Отчетная форма не найдена: она удалена из базы данных. Закройте окно и "
                "выберите форму в списке заново.");
        }
        if (!PeriodChosen(choice_.month, choice_.year)) {
            return fail(PeriodNotChosen);
        }
        instance.period =
            QDate::fromString(PeriodDateText(choice_.month, choice_.year), "dd.MM.yyyy");
        instance.caption = choice_.month + " " + choice_.year;
        return true;
    }

    bool readOrganisation() {
        QString message;
        if (!ReadOwnOrganisation(database_, organisation_, &message)) {
            return fail(message);
        }
        if (!organisation_.known()) {
            return fail(OwnOrganisationMissing);
        }
        return true;
    }

    bool findTemplate() {
        // The template is looked up first, so that no instance is made that cannot be shown.
        const QDate period = outcome_.instance.period;
        Razdel1Failure failure;
        const Razdel1Lookup lookup =
            FindTemplateInForce(database_, organisation_.type, period, outcome_.form, &failure);
        if (!lookedUp(lookup, failure)) {
            return false;
        }
        if (lookup == Razdel1Lookup::Missing || outcome_.form.rows < 1 || outcome_.form.cols < 1) {
            return fail("Не найден шаблон отчетной формы, действующий на " +
                        period.toString("dd.MM.yyyy") + " для типа организации " +
                        QString::number(organisation_.type) +
                        ". Получите от ВТКУ файлы шаблонов (rp_trep.dbf, rp_tcell.dbf).");
        }
        return true;
    }

    // The stored form of the period and company, created when there is none.
    bool findOrCreateInstance() {
        Razdel1Instance& instance = outcome_.instance;
        if (!choice_.smoChosen || choice_.smoName.isEmpty()) {
            return fail(
                "Не выбрана СМО: список страховых компаний пуст. Загрузите справочник СМО.");
        }
        Razdel1Failure failure;
        if (!lookedUp(FindSmoId(database_, choice_.smoName, instance.smoId, &failure), failure,
                      "СМО \"" + choice_.smoName + "\" не найдена в справочнике СМО.")) {
            return false;
        }
        instance.orgId = organisation_.orgId;
        // What forming creates is taken back when a later step fails.
        if (!BeginForming(database_, &failure)) {
            return fail(failure.queryMessage());
        }
        const Razdel1Statement statement =
            InstanceStatement(instance.orgId, instance.period, instance.smoId);
        const auto find = [&] {
            return FindInstance(database_, instance.orgId, instance.period, instance.smoId,
                                instance.guid, &failure);
        };
        const Razdel1Lookup lookup = find();
        if (!lookedUp(lookup, failure)) {
            return false;
        }
        if (lookup == Razdel1Lookup::Found) {
            WriteLog(ProgramPath(MainLogName), "Данные за период найдены " + statement.shown(),
                     ShortLogLines);
            return true;
        }
        WriteLog(ProgramPath(MainLogName),
                 "Данные на дату не найдены. Создаем " + statement.shown(), LongLogLines);
        if (!FillRazdel1(organisation_.type, organisation_.orgId)) {
            return false;
        }
        created_ = true;
        if (find() != Razdel1Lookup::Found) {
            takeBackForming();
            return fail(failure.queryMessage());
        }
        return true;
    }

    bool FillRazdel1(int orgType, int orgId) {
        Q_UNUSED(orgType); // the template's cells are the same for every organisation type
        outcome_.instance.orgId = orgId;
        Razdel1Failure failure;
        if (!CreateInstance(database_, outcome_.instance, &failure)) {
            return fail(failure.queryMessage());
        }
        return true;
    }

    bool readFormCells(QList<QStringList>& values) {
        for (int r = 1; r <= outcome_.form.rows; ++r) {
            QStringList row;
            for (int c = 1; c <= outcome_.form.cols; ++c) {
                QString value;
                if (!SeekValue(outcome_.instance.guid, r, c, value)) {
                    return false;
                }
                row << value;
            }
            values << row;
        }
        return true;
    }

    // The stored text of a cell; false when the read failed.
    bool SeekValue(const QString& guid, int r, int c, QString& value) {
        // The cells of the instance are read at its first cell, all with one statement, so
        // that forming costs no more per cell for a large form than for a small one.
        if (cellsGuid_ != guid) {
            Razdel1Failure failure;
            if (!ReadCells(database_, guid, cells_, &failure)) {
                cellsGuid_.clear();
                return fail(failure.queryMessage());
            }
            cellsGuid_ = guid;
        }
        value = cells_.value({r, c}).value;
        return true;
    }

    void takeBackForming() {
        if (!choice_.edit) { // in edit mode nothing was created
            TakeBackForming(database_);
        }
    }

    bool prepareScratchTable() {
        // The scratch table's data set and its prepared statements go first: the table may be
        // widened.
        scratch_.close();
        QString message;
        // A created form is committed at once, so that another desk forming the same form
        // finds it rather than making a second one; a form found needs no commit: the save
        // commits what is typed into it.
        if (!PrepareScratchTable(database_, outcome_.form.cols, message, created_)) {
            return fail(message);
        }
        return true;
    }

    bool fillScratchTable(const QList<QStringList>& values) {
        try {
            scratch_.setDatabase(&database_);
            scratch_.setTransaction(database_.defaultTransaction());
            scratch_.setTableName("TMP");
            scratch_.open();
            for (const QStringList& row : values) {
                scratch_.insert();
                for (int c = 1; c <= outcome_.form.cols; ++c) {
                    scratch_.fieldByName(ScratchFieldName(c)).setAsString(row[c - 1]);
                }
                scratch_.post();
            }
            scratch_.first();
        } catch (const IbError& e) {
            return fail("Ошибка при открытии таблицы TMP : " + e.text());
        }
        return true;
    }

    IbDatabase& database_;
    IbTable& scratch_;
    const Razdel1FormingChoice& choice_;
    OwnOrganisation organisation_;
    Razdel1Forming outcome_;
    bool created_ = false; // the instance was created by this forming
    QString cellsGuid_;    // the instance whose cells `cells_` holds
    Razdel1Cells cells_;
};

} // namespace

Razdel1Forming FormRazdel1(IbDatabase& database, IbTable& scratch,
                           const Razdel1FormingChoice& choice) {
    return Forming(database, scratch, choice).run();
}
