#include "form_File146Razdel1.h"

#include "Clock_unit.h"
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
    ShowReportingMonth(ComboBox1, ComboBox2, Today());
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

bool Tformfile146Razdel1::takeMonth(const QString& refused, QList<Razdel1MonthForm>& forms) {
    const Razdel1MonthCheck check =
        CheckMonth(dm->IBDB, {ComboBox1->currentText(), ComboBox2->currentText(), OrgKnown, OrgType,
                              OrgId, refused});
    if (!check.periodText.isEmpty()) {
        DateEdit2->setText(check.periodText);
    }
    if (!check.error.isEmpty()) {
        throw ActionFailed(check.error);
    }
    if (!check.passed) {
        ShowAndLogFailure(check.refusal, check.refusalLines, this);
        return false;
    }
    RowCount = check.form.rows;
    ColCount = check.form.cols;
    forms = check.forms;
    return true;
}

void Tformfile146Razdel1::formFileRazdel1CreateExecute() {
    QList<Razdel1MonthForm> forms;
    if (!takeMonth("Файл не создан !", forms)) {
        return;
    }
    const QString periodText = DateEdit2->text();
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
    QList<Razdel1MonthForm> forms;
    if (!takeMonth("Отчет не создан !", forms)) {
        return;
    }
    PrintMonthSummary(dm->IBDB,
                      {ComboBox1->currentText(), ComboBox2->currentText(),
                       QDate::fromString(DateEdit2->text(), "dd.MM.yyyy"), forms, RowCount,
                       ColCount},
                      this);
}
