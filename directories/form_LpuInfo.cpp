#include "form_LpuInfo.h"

#include "Interaction.h"
#include "Messages_unit.h"
#include "OwnOrganisation_unit.h"
#include "dm_unit.h"
#include "form_SearchLpu.h"

#include <QAction>
#include <QComboBox>
#include <QCompleter>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <exception>

TformLpuInfo* formLpuInfo = nullptr;

TformLpuInfo::TformLpuInfo(QWidget* owner) : TModalForm(owner) {
    setObjectName("formLpuInfo");
    setWindowTitle("Данные об ЛПУ(СМО)");

    acSaveLpu = addWindowAction("acSaveLpu", "OK (Enter)",
                                {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)},
                                &TformLpuInfo::acSaveLpuExecute);
    acExit = addWindowAction("acExit", "Выход (Esc)", {QKeySequence(Qt::Key_Escape)},
                             &TformLpuInfo::acExitExecute);
    acSearchLpu = addWindowAction("acSearchLpu", "Выбрать из справочника (F2)",
                                  {QKeySequence(Qt::Key_F2)}, &TformLpuInfo::acSearchLpuExecute);

    TipOrg = new QComboBox(this);
    TipOrg->setObjectName("TipOrg");
    TipOrg->setEditable(true);
    TipOrg->setInsertPolicy(QComboBox::NoInsert); // a typed text does not become an item
    TipOrg->addItems({"ЛПУ", "СМО"});
    // A typed "лпу" stays what it is: matched without regard to case, it would turn into
    // "ЛПУ" when the field is left, after the chooser had taken it for another type.
    TipOrg->completer()->setCaseSensitivity(Qt::CaseSensitive);
    NumberOrg = new QLineEdit(this);
    NumberOrg->setObjectName("NumberOrg");
    NameOrg = new QLineEdit(this);
    NameOrg->setObjectName("NameOrg");
    // No length limit here: a longer name (from the settings, pasted) is shown whole and
    // refused on OK, rather than cut without a word.
    NameOrg->setMinimumWidth(380);

    auto* fields = new QGridLayout;
    auto label = [this, fields](const char* name, const QString& text, QWidget* field, int row) {
        auto* l = new QLabel(text, this);
        l->setObjectName(name);
        l->setBuddy(field);
        field->setAccessibleName(text);
        fields->addWidget(l, row, 0);
        fields->addWidget(field, row, 1);
        return l;
    };
    Label1 = label("Label1", "Тип организации", TipOrg, 0);
    Label2 = label("Label2", "Номер ЛПУ(СМО)", NumberOrg, 1);
    Label3 = label("Label3", "Наименование", NameOrg, 2);
    fields->setColumnStretch(1, 1);

    auto* buttons = new QHBoxLayout;
    // No button is a default one: Enter belongs to "OK (Enter)" whichever control has the
    // focus.
    auto button = [this, buttons](const char* name, QAction* action) {
        QPushButton* b = addActionButton(name, action);
        buttons->addWidget(b);
        return b;
    };
    BitBtn1 = button("BitBtn1", acSaveLpu);
    BitBtn3 = button("BitBtn3", acSearchLpu);
    buttons->addStretch();
    BitBtn2 = button("BitBtn2", acExit);

    auto* column = new QVBoxLayout(this);
    column->addLayout(fields);
    column->addSpacing(8);
    column->addLayout(buttons);

    try {
        FormCreate();
    } catch (const std::exception& e) {
        ShowApplicationError(QString::fromStdString(e.what()));
    }
}

void TformLpuInfo::FormCreate() {
    const OwnOrganisationText settings = ReadOwnOrganisationSettings();
    const int item = TipOrg->findText(settings.type, Qt::MatchExactly);
    if (item >= 0 && !settings.type.isEmpty()) {
        TipOrg->setCurrentIndex(item);
    } else {
        TipOrg->setCurrentIndex(-1);
        TipOrg->setEditText(settings.type);
    }
    NumberOrg->setText(settings.number);
    NameOrg->setText(settings.name);
}

void TformLpuInfo::acSaveLpuExecute() {
    accept();
}

void TformLpuInfo::acExitExecute() {
    reject();
}

void TformLpuInfo::acSearchLpuExecute() {
    ShowModalForm(formSearchLpu, this);
}

void TformLpuInfo::done(int result) {
    if (result == QDialog::Accepted && !FormClose()) {
        return;
    }
    TModalForm::done(result);
}

// The organisation is stored as a whole or not at all: it is checked before anything is
// written (StoreOwnOrganisation then writes the row and the settings).
bool TformLpuInfo::FormClose() {
    const QString type = TipOrg->currentText();
    const QString name = NameOrg->text();
    int number = 0;
    const OwnOrganisationRefusal refusal =
        CheckOwnOrganisation({type, NumberOrg->text(), name}, number);
    if (!ShowFailure(refusal, this)) {
        switch (refusal.field) {
        case OwnOrganisationField::Type:
            TipOrg->setFocus();
            break;
        case OwnOrganisationField::Number:
            NumberOrg->setFocus();
            break;
        case OwnOrganisationField::Name:
        case OwnOrganisationField::None:
            NameOrg->setFocus();
            break;
        }
        return false;
    }
    const OwnOrganisationStore stored = StoreOwnOrganisation(dm->IBDB, type, number, name);
    if (!ShowFailure(stored, this)) {
        return false;
    }
    NumberOrg->setText(stored.number);
    NameOrg->setText(stored.name);
    return true;
}
