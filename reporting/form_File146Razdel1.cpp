#include "form_File146Razdel1.h"

#include "ExchangeFile_unit.h"
#include "Inifiles_unit.h"
#include "Messages_unit.h"
#include "OwnOrganisation_unit.h"
#include "PeriodBoxes.h"
#include "Print_unit.h"
#include "ProgramFolder.h"
#include "Razdel1Rules_unit.h"
#include "Razdel1_unit.h"
#include "Strings_unit.h"
#include "dm_unit.h"

#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>
#include <stdexcept>

Tformfile146Razdel1* formfile146Razdel1 = nullptr;

namespace {

const char* const Line05Empty = "Файл не создан ! Строка 05 должна быть заполнена хотя бы по "
                                "одной СМО за текущий отчетный период!!!";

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

void Tformfile146Razdel1::FormShow() {
    ShowPackButton = IniReadInteger(SettingsFileName, "Other", "Show pack button", 1);
    OwnOrganisation organisation;
    QString message;
    if (!ReadOwnOrganisation(dm->IBDB, organisation, &message)) {
        ShowAndLogFailure(message, 200, this);
    }
    OrgKnown = organisation.known();
    OrgType = organisation.type;
    OrgId = organisation.orgId;
    ShowReportingMonth(ComboBox1, ComboBox2, QDate::currentDate());
    DateEdit2->setText(PeriodDateText(ComboBox1->currentText(), ComboBox2->currentText()));
    ComboBox1->setFocus();
}

void Tformfile146Razdel1::formFileRazdel1EscExecute() {
    reject();
}

QList<Razdel1MonthForm> Tformfile146Razdel1::monthForms(int trepId) {
    QList<Razdel1MonthForm> forms;
    Razdel1Failure failure;
    if (!ReadMonthForms(dm->IBDB, OrgId, trepId, QDate::fromString(DateEdit2->text(), "dd.MM.yyyy"),
                        forms, &failure)) {
        actionFailed(failure);
    }
    return forms;
}

void Tformfile146Razdel1::actionFailed(const Razdel1Failure& failure) {
    WriteLog(ProgramPath(MainLogName), failure.queryMessage(), 200);
    throw ActionFailed(failure.queryMessage());
}

bool Tformfile146Razdel1::CheckSummaStroka5(int trepId) {
    const Razdel1Line05 line05 = CheckLine05(dm->IBDB, monthForms(trepId));
    if (line05.failure) {
        actionFailed(*line05.failure);
    }
    if (!line05.notANumber.isEmpty()) {
        throw ActionFailed(line05.notANumber);
    }
    return line05.filled;
}

bool Tformfile146Razdel1::takeMonth(const QString& refused) {
    const QString month = ComboBox1->currentText();
    const QString year = ComboBox2->currentText();
    if (!PeriodChosen(month, year)) {
        ShowAndLogFailure(PeriodNotChosen, 100, this);
        return false;
    }
    const QString periodText = PeriodDateText(month, year);
    DateEdit2->setText(periodText);
    const QDate period = QDate::fromString(periodText, "dd.MM.yyyy");
    if (!OrgKnown) {
        ShowAndLogFailure(OwnOrganisationMissing, 100, this);
        return false;
    }

    // The counts of the month's own template: a form of another version has other cells.
    Razdel1Failure failure;
    Razdel1Template form;
    const Razdel1Lookup templateFound =
        FindTemplateInForce(dm->IBDB, OrgType, period, form, &failure);
    if (templateFound == Razdel1Lookup::Failed) {
        ShowAndLogFailure(failure.queryMessage(), 200, this);
        return false;
    }
    if (templateFound == Razdel1Lookup::Missing) {
        ShowAndLogFailure(refused + " Не найден шаблон отчетной формы, действующий на " +
                              periodText + " для типа организации " + QString::number(OrgType) +
                              ". Получите от ВТКУ файлы шаблонов (rp_trep.dbf, rp_tcell.dbf).",
                          100, this);
        return false;
    }
    RowCount = form.rows;
    ColCount = form.cols;
    return true;
}

bool Tformfile146Razdel1::formOfEveryCompany(QList<Razdel1MonthForm>& forms) {
    qint64 companies = 0;
    Razdel1Failure failure;
    if (!CountActiveCompanies(dm->IBDB, companies, &failure)) {
        actionFailed(failure);
    }
    forms = monthForms(Razdel1TrepId);
    if (companies == forms.size()) {
        return true;
    }
    QStringList missing;
    if (!CompaniesWithoutForm(dm->IBDB, forms, missing, &failure)) {
        WriteLog(ProgramPath(MainLogName), failure.queryMessage(), 200);
    }
    ShowAndLogFailure(MissingFormsMessage(companies, forms.size(), missing), 200, this);
    return false;
}

void Tformfile146Razdel1::formFileRazdel1CreateExecute() {
    if (!takeMonth("Файл не создан !")) {
        return;
    }
    const QString periodText = DateEdit2->text();
    QList<Razdel1MonthForm> forms;
    if (!formOfEveryCompany(forms)) {
        return;
    }
    if (!CheckSummaStroka5(Razdel1TrepId)) {
        ShowAndLogFailure(Line05Empty, 100, this);
        return;
    }

    QList<Razdel1ExchangeInstance> sent;
    for (const Razdel1MonthForm& one : forms) {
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
    QList<Razdel1MonthForm> forms;
    if (!formOfEveryCompany(forms)) {
        return;
    }
    PrintMonthSummary(dm->IBDB,
                      {ComboBox1->currentText(), ComboBox2->currentText(),
                       QDate::fromString(DateEdit2->text(), "dd.MM.yyyy"), forms, RowCount,
                       ColCount},
                      this);
}
