#include "form_File146Razdel1.h"

#include "Archive_unit.h"
#include "DbfTable.h"
#include "ExchangeFile_unit.h"
#include "FbClient.h"
#include "Inifiles_unit.h"
#include "Interaction.h"
#include "Messages_unit.h"
#include "PeriodBoxes.h"
#include "Print_unit.h"
#include "ProgramFolder.h"
#include "Razdel1_unit.h"
#include "Strings_unit.h"
#include "dm_unit.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <exception>
#include <stdexcept>

Tformfile146Razdel1* formfile146Razdel1 = nullptr;

namespace {

const char* const Line05Empty = "Файл не создан ! Строка 05 должна быть заполнена хотя бы по "
                                "одной СМО за текущий отчетный период!!!";
// Line 05 is row 7; its value stands in column 3.
constexpr int Line05Row = 7;
constexpr int ValueColumn = 3;

// A failure that ends the action; the application's error display shows its text.
class ActionFailed : public std::runtime_error {
public:
    explicit ActionFailed(const QString& text) : std::runtime_error(text.toStdString()) {}
};

} // namespace

Tformfile146Razdel1::Tformfile146Razdel1(QWidget* owner) : TModalForm(owner) {
    setObjectName("formfile146Razdel1");
    setWindowTitle("Создание файла(отчета) для ВТКУ Раздел 1");
    resize(465, 185);

    formFileRazdel1Create =
        addWindowAction("formFileRazdel1Create", "Создать файл (F6)", {QKeySequence(Qt::Key_F6)},
                        &Tformfile146Razdel1::formFileRazdel1CreateExecute);
    formPrintRazdel1Create =
        addWindowAction("formPrintRazdel1Create", "Создать отчет (F7)", {QKeySequence(Qt::Key_F7)},
                        &Tformfile146Razdel1::formPrintRazdel1CreateExecute);
    formFileRazdel1Esc =
        addWindowAction("formFileRazdel1Esc", "Выход (Esc)", {QKeySequence(Qt::Key_Escape)},
                        &Tformfile146Razdel1::formFileRazdel1EscExecute);

    Label1 = new QLabel("Введите отчетный период :", this);
    Label1->setObjectName("Label1");
    ComboBox1 = NewMonthBox(this);
    Label1->setBuddy(ComboBox1);
    ComboBox2 = NewYearBox(this);
    DateEdit2 = new QLineEdit(this);
    DateEdit2->setObjectName("DateEdit2");
    DateEdit2->setAccessibleName("Отчетная дата");
    DateEdit2->hide();

    Bevel1 = new QFrame(this);
    Bevel1->setObjectName("Bevel1");
    Bevel1->setFrameShape(QFrame::Box);
    Bevel1->setFrameShadow(QFrame::Sunken);
    auto* buttons = new QHBoxLayout(Bevel1);
    buttons->addWidget(BitBtn2 = addActionButton("BitBtn2", formFileRazdel1Create));
    buttons->addWidget(BitBtn3 = addActionButton("BitBtn3", formPrintRazdel1Create));
    buttons->addStretch();
    buttons->addWidget(BitBtn1 = addActionButton("BitBtn1", formFileRazdel1Esc));

    auto* column = new QVBoxLayout(this);
    auto* period = new QHBoxLayout;
    period->addWidget(Label1);
    period->addWidget(ComboBox1, 1);
    period->addWidget(ComboBox2);
    column->addLayout(period);
    column->addStretch();
    column->addWidget(DateEdit2);
    column->addWidget(Bevel1);
}

void Tformfile146Razdel1::FirstShow() {
    if (QWidget* main = MainWindowWidget(); main && main != this) {
        move(main->geometry().center() - rect().center());
    }
    FormShow();
}

void Tformfile146Razdel1::failed(const QString& text, int lines) {
    ShowAndLog(text, QString(), ShowFlag, this);
    WriteLog(ProgramPath(MainLogName), text, lines);
}

void Tformfile146Razdel1::FormShow() {
    ShowPackButton = IniReadInteger(SettingsFileName, "Other", "Show pack button", 1);
    Razdel1Organisation organisation;
    Razdel1Failure failure;
    if (ReadOwnOrganisation(dm->IBDB, dm->IBQuery1, organisation, &failure) ==
        Razdel1Lookup::Failed) {
        failed(failure.queryMessage(), 200);
    }
    OrgKnown = organisation.present && organisation.typeKnown && organisation.orgId != 0;
    OrgType = organisation.type;
    OrgId = organisation.orgId;
    ShowReportingMonth(ComboBox1, ComboBox2, QDate::currentDate());
    DateEdit2->setText(PeriodDateText(ComboBox1->currentText(), ComboBox2->currentText()));
    ComboBox1->setFocus();
}

void Tformfile146Razdel1::formFileRazdel1EscExecute() {
    reject();
}

QList<Tformfile146Razdel1::Form> Tformfile146Razdel1::monthForms(int trepId) {
    const QDate period = QDate::fromString(DateEdit2->text(), "dd.MM.yyyy");
    // A form of another organisation number or of a retired company must not stand in for a
    // missing form of an active company.
    const Razdel1Statement statement{
        "select r.guid, r.smo_id from rp_rep r where r.org_id = :ORG and r.trep_id = :TREP "
        "and r.db = :DB and exists (select * from smo s where s.smo_id = r.smo_id and "
        "s.smo_assign is null and s.prizn_old = 'Fa') order by r.smo_id",
        {OrgId, trepId, period}};
    Razdel1Failure failure;
    dm->IBQuery6.close();
    dm->IBQuery6.setSql(QString());
    if (!RunRazdel1Query(dm->IBDB, dm->IBQuery6, statement, &failure)) {
        WriteLog(ProgramPath(MainLogName), failure.queryMessage(), 200);
        throw ActionFailed(failure.queryMessage());
    }
    QList<Form> forms;
    for (dm->IBQuery6.first(); !dm->IBQuery6.eof(); dm->IBQuery6.next()) {
        forms << Form{dm->IBQuery6.field(0).asString().trimmed(),
                      int(dm->IBQuery6.field(1).asInteger())};
    }
    dm->IBQuery6.close();
    return forms;
}

bool Tformfile146Razdel1::CheckSummaStroka5(int trepId) {
    bool foundZero = false;
    qint64 sum = 0; // ten-thousandths
    for (const Form& form : monthForms(trepId)) {
        QString value;
        Razdel1Failure failure;
        dm->IBQuery5.close();
        dm->IBQuery5.setSql(QString());
        if (ReadCell(dm->IBDB, dm->IBQuery5, form.guid, Line05Row, ValueColumn, value, &failure) ==
            Razdel1Lookup::Failed) {
            WriteLog(ProgramPath(MainLogName), failure.queryMessage(), 200);
            throw ActionFailed(failure.queryMessage());
        }
        if (value.isEmpty()) {
            continue;
        }
        if (value == "0") {
            foundZero = true;
        }
        qint64 number = 0;
        if (!CellValue(value, number)) {
            throw ActionFailed("\"" + value + "\" - неверное число в строке 05 отчета СМО " +
                               QString::number(form.smoId));
        }
        sum += number;
    }
    return foundZero || sum > 0;
}

bool Tformfile146Razdel1::takeMonth(const QString& refused) {
    const QString month = ComboBox1->currentText();
    const QString year = ComboBox2->currentText();
    if (!PeriodChosen(month, year)) {
        failed(PeriodNotChosen, 100);
        return false;
    }
    const QString periodText = PeriodDateText(month, year);
    DateEdit2->setText(periodText);
    const QDate period = QDate::fromString(periodText, "dd.MM.yyyy");
    if (!OrgKnown) {
        failed(OwnOrganisationMissing, 100);
        return false;
    }

    // The counts of the month's own template: a form of another version has other cells.
    Razdel1Failure failure;
    Razdel1Template form;
    dm->IBQuery1.close();
    dm->IBQuery1.setSql(QString());
    const Razdel1Lookup templateFound =
        FindTemplateInForce(dm->IBDB, dm->IBQuery1, OrgType, period, form, &failure);
    if (templateFound == Razdel1Lookup::Failed) {
        failed(failure.queryMessage(), 200);
        return false;
    }
    if (templateFound == Razdel1Lookup::Missing) {
        failed(refused + " Не найден шаблон отчетной формы, действующий на " + periodText +
                   " для типа организации " + QString::number(OrgType) +
                   ". Получите от ВТКУ файлы шаблонов (rp_trep.dbf, rp_tcell.dbf).",
               100);
        return false;
    }
    RowCount = form.rows;
    ColCount = form.cols;
    return true;
}

qint64 Tformfile146Razdel1::activeCompanies() {
    Razdel1Failure failure;
    dm->IBQuery1.close();
    dm->IBQuery1.setSql(QString());
    if (!RunRazdel1Query(
            dm->IBDB, dm->IBQuery1,
            {"select count(*) from smo where smo_assign is null and prizn_old = 'Fa'", {}},
            &failure)) {
        WriteLog(ProgramPath(MainLogName), failure.queryMessage(), 200);
        throw ActionFailed(failure.queryMessage());
    }
    const qint64 companies = dm->IBQuery1.field(0).asInteger();
    dm->IBQuery1.close();
    return companies;
}

QStringList Tformfile146Razdel1::companiesWithoutForm(const QList<Form>& forms) {
    Razdel1Failure failure;
    dm->IBQuery1.close();
    dm->IBQuery1.setSql(QString());
    if (!RunRazdel1Query(dm->IBDB, dm->IBQuery1,
                         {"select smo_id, name from smo where smo_assign is null and "
                          "prizn_old = 'Fa' order by name",
                          {}},
                         &failure)) {
        WriteLog(ProgramPath(MainLogName), failure.queryMessage(), 200);
        return {};
    }
    QStringList missing;
    for (dm->IBQuery1.first(); !dm->IBQuery1.eof(); dm->IBQuery1.next()) {
        const int smoId = int(dm->IBQuery1.field(0).asInteger());
        const bool formed = std::any_of(forms.begin(), forms.end(),
                                        [smoId](const Form& form) { return form.smoId == smoId; });
        if (!formed) {
            missing << dm->IBQuery1.field(1).asString().trimmed();
        }
    }
    dm->IBQuery1.close();
    return missing;
}

bool Tformfile146Razdel1::formOfEveryCompany(QList<Form>& forms) {
    const qint64 companies = activeCompanies();
    forms = monthForms(Razdel1TrepId);
    if (companies != forms.size()) {
        QString text = "Введены отчеты не по всем СМО !!! Должно быть " +
                       QString::number(companies) + ", а введено " + QString::number(forms.size());
        const QStringList missing = companiesWithoutForm(forms);
        if (!missing.isEmpty()) {
            text += "\nНет отчета за месяц по СМО: " + missing.join(", ");
        }
        failed(text, 200);
        return false;
    }
    return true;
}

void Tformfile146Razdel1::formFileRazdel1CreateExecute() {
    if (!takeMonth("Файл не создан !")) {
        return;
    }
    const QString periodText = DateEdit2->text();
    QList<Form> forms;
    if (!formOfEveryCompany(forms)) {
        return;
    }
    if (!CheckSummaStroka5(Razdel1TrepId)) {
        failed(Line05Empty, 100);
        return;
    }

    QList<Razdel1ExchangeInstance> sent;
    for (const Form& one : forms) {
        sent << Razdel1ExchangeInstance{one.guid, OrgId, periodText, one.smoId, RowCount, ColCount};
    }
    if (SendRazdel1Forms(dm->ATable1, dm->IBDB, periodText, OrgId, sent,
                         Razdel1SendOptions::Month(ShowPackButton == 1, this))
            .finished) {
        accept();
    }
}

// --- The summary print -------------------------------------------------------------------

void Tformfile146Razdel1::formPrintRazdel1CreateExecute() {
    if (!takeMonth("Отчет не создан !")) {
        return;
    }
    QList<Form> forms;
    if (!formOfEveryCompany(forms)) {
        return;
    }

    // Lines 01 to 09 are rows 3 to 11: their column 3 is totalled over the forms, in
    // ten-thousandths. A total is written where at least one form has a value, so that a
    // total of 0 (5 and -5) is not left showing the last form's text.
    constexpr int FirstTotalRow = 3;
    constexpr int LastTotalRow = 11;
    std::array<qint64, LastTotalRow - FirstTotalRow + 1> totals{};
    std::array<bool, LastTotalRow - FirstTotalRow + 1> totalled{};
    QList<Razdel1Cells> formCells;
    for (const Form& one : forms) {
        Razdel1Cells cells;
        Razdel1Failure failure;
        dm->IBQuery3.close();
        dm->IBQuery3.setSql(QString());
        if (!ReadCells(dm->IBDB, dm->IBQuery3, one.guid, cells, &failure)) {
            failed(failure.queryMessage(), 200);
            return;
        }
        for (int r = FirstTotalRow; r <= LastTotalRow && r <= RowCount && ValueColumn <= ColCount;
             ++r) {
            const auto cell = cells.constFind({r, ValueColumn});
            if (cell == cells.cend() || cell->value.isEmpty()) {
                continue;
            }
            qint64 value = 0;
            if (!CellValue(cell->value, value)) {
                // One arg() call: a "%2" in the stored text stays as it is.
                throw ActionFailed(QString("Отчет не создан ! \"%1\" - неверное число в строке "
                                           "%2 отчета СМО %3")
                                       .arg(cell->value,
                                            QString("%1").arg(r - 2, 2, 10, QChar('0')),
                                            QString::number(one.smoId)));
            }
            qint64& total = totals[r - FirstTotalRow];
            if (__builtin_add_overflow(total, value, &total)) {
                throw ActionFailed(QString("Отчет не создан ! Итог строки %1 слишком велик")
                                       .arg(r - 2, 2, 10, QChar('0')));
            }
            totalled[r - FirstTotalRow] = true;
        }
        formCells << cells;
    }

    SpreadsheetApplication excel;
    if (!StartPrint(excel, SummaryTemplateName)) {
        return;
    }
    WriteLog(ProgramPath(MainLogName), "Подготовка сводного отчета по разделу 1 к печати.", 75);
    excel.setCellText(OrganisationRow, 1, OrganisationLine());
    excel.setCellText(HeaderRow, 1,
                      "Отчетный период : " + ComboBox1->currentText() + " " +
                          ComboBox2->currentText() + " г.");
    // Each form writes the same cells: the texts of the last one in SMO_ID order stay.
    int lastRow = FirstFormRow - 1;
    for (const Razdel1Cells& cells : formCells) {
        lastRow = WriteFormCells(excel, cells, RowCount, ColCount);
    }
    for (int r = FirstTotalRow; r <= LastTotalRow; ++r) {
        if (totalled[r - FirstTotalRow]) {
            // counts of people show as 25, sums as 12.5: each as its value is
            excel.setCellNumberAsItIs(FirstFormRow - 1 + r, ValueColumn,
                                      double(totals[r - FirstTotalRow]) / 10000.0);
        }
    }
    DrawCellBorders(excel, FirstFormRow, lastRow, ColCount);
    ShowPrint(excel, "svod_razdel1_" +
                         QDate::fromString(DateEdit2->text(), "dd.MM.yyyy").toString("yyyy-MM"));
}
