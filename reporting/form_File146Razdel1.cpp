#include "form_File146Razdel1.h"

#include "Clock_unit.h"
#include "ExchangeFile_unit.h"
#include "Messages_unit.h"
#include "OwnOrganisation_unit.h"
#include "PeriodBoxes.h"
#include "Print_unit.h"
#include "ProgramFolder.h"
#include "Razdel1Month_unit.h"
#include "Razdel1Rules_unit.h"
#include "Razdel1_unit.h"
#include "Settings_unit.h"
#include "Strings_unit.h"
#include "dm_unit.h"

#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

Tformfile146Razdel1* formfile146Razdel1 = nullptr;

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
    column->addWidget(Bevel1);
}

void Tformfile146Razdel1::FirstShow() {
    if (QWidget* main = MainWindowWidget(); main && main != this) {
        // Centres the window over the main one: at 465 by 185 its own centre is (232, 92), so a
        // main window centred on (960, 540) gives the corner (728, 448).
        move(main->geometry().center() - rect().center());
    }
    FormShow();
}

void Tformfile146Razdel1::FormShow() {
    ShowPackButton = TSettings::Read().showPackButton();
    OwnOrganisation organisation;
    QString message;
    if (!ReadOwnOrganisation(dm->IBDB, organisation, &message)) {
        ShowAndLogFailure(message, LongLogLines, this);
    }
    OrgKnown = organisation.known();
    OrgType = organisation.type;
    OrgId = organisation.orgId;
    ShowReportingMonth(ComboBox1, ComboBox2, Today());
    Period = TPeriod::FromText(PeriodDateText(ComboBox1->currentText(), ComboBox2->currentText()));
    ComboBox1->setFocus();
}

void Tformfile146Razdel1::formFileRazdel1EscExecute() {
    reject();
}

Razdel1MonthChoice Tformfile146Razdel1::monthChoice(const QString& refused) const {
    return {ComboBox1->currentText(), ComboBox2->currentText(), OrgKnown, OrgType, OrgId, refused};
}

bool Tformfile146Razdel1::takeMonth(const Razdel1MonthCheck& check) {
    if (!check.periodText.isEmpty()) {
        Period = TPeriod::FromText(check.periodText);
    }
    if (!ShowFailure(check, this)) {
        return false;
    }
    RowCount = check.form.rows;
    ColCount = check.form.cols;
    return true;
}

void Tformfile146Razdel1::formFileRazdel1CreateExecute() {
    const Razdel1MonthSend send = SendMonth(dm->ATable1, dm->IBDB, monthChoice("Файл не создан !"),
                                            ShowPackButton == 1, this);
    if (takeMonth(send.check) && send.sent.succeeded()) {
        accept();
    }
}

// --- The summary print -------------------------------------------------------------------

void Tformfile146Razdel1::formPrintRazdel1CreateExecute() {
    const Razdel1MonthCheck check = CheckMonthForPrint(dm->IBDB, monthChoice("Отчет не создан !"));
    if (!takeMonth(check)) {
        return;
    }
    ShowFailure(PrintMonthSummary(dm->IBDB, {ComboBox1->currentText(), ComboBox2->currentText(),
                                             Period.date(), check.forms, RowCount, ColCount}),
                this);
}
