#include "form_LpuInfo.h"

#include "FbClient.h"
#include "IBFunctions_unit.h"
#include "Inifiles_unit.h"
#include "Interaction.h"
#include "Messages_unit.h"
#include "ProgramFolder.h"
#include "Strings_unit.h"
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
#include <stdexcept>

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

int TformLpuInfo::OrgNumber(const QString& text) {
    const QString digits = text.trimmed();
    if (digits.isEmpty() || digits.size() > 4) {
        return -1;
    }
    for (const QChar c : digits) {
        // Digits only: a sign, a point or a space inside would be read otherwise by the
        // column than it is written in the settings.
        if (c < u'0' || c > u'9') {
            return -1;
        }
    }
    const int number = digits.toInt();
    return number <= LargestNumber ? number : -1;
}

void TformLpuInfo::FormCreate() {
    const QString type = IniReadString(SettingsFileName, "Init", "TypeOrg", "");
    const int item = TipOrg->findText(type, Qt::MatchExactly);
    if (item >= 0 && !type.isEmpty()) {
        TipOrg->setCurrentIndex(item);
    } else {
        TipOrg->setCurrentIndex(-1);
        TipOrg->setEditText(type);
    }
    NumberOrg->setText(IniReadString(SettingsFileName, "Init", "NumberOrg", ""));
    NameOrg->setText(IniReadString(SettingsFileName, "Init", "NameOrg", ""));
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

void TformLpuInfo::refuse(const QString& text) {
    ShowAndLog(text, QString(), ShowFlag, this);
    WriteLog(ProgramPath(MainLogName), text, 100);
}

// The organisation is stored as a whole or not at all: the number is checked before anything
// is written, the lpuinfo row is committed first, and the settings get exactly what the row
// holds, so that this dialog and the Section I windows never disagree.
bool TformLpuInfo::FormClose() {
    const QString type = TipOrg->currentText();
    const QString numberText = NumberOrg->text().trimmed();
    if (numberText.isEmpty()) {
        refuse("Не указан номер ЛПУ(СМО). Данные об организации не сохранены.");
        NumberOrg->setFocus();
        return false;
    }
    const int number = OrgNumber(numberText);
    if (number < 0) {
        refuse(QString("Номер ЛПУ(СМО) \"%1\" не подходит: нужно целое число от 0 до %2. "
                       "Данные об организации не сохранены.")
                   .arg(numberText, QString::number(LargestNumber)));
        NumberOrg->setFocus();
        return false;
    }

    const QStringList typeOutside = CharactersOutsideWindows1251(type);
    if (!typeOutside.isEmpty()) {
        refuse(QString("В типе организации есть символы, которых нет в кодовой странице "
                       "Windows-1251: %1. Данные об организации не сохранены.")
                   .arg(typeOutside.join(" ")));
        TipOrg->setFocus();
        return false;
    }
    const QString name = NameOrg->text();
    if (name.size() > NameLength) {
        refuse(QString("Наименование организации длиннее %1 символов (%2). Сократите его. Данные "
                       "об организации не сохранены.")
                   .arg(QString::number(NameLength), QString::number(name.size())));
        NameOrg->setFocus();
        return false;
    }
    const QStringList nameOutside = CharactersOutsideWindows1251(name);
    if (!nameOutside.isEmpty()) {
        refuse(QString("В наименовании организации есть символы, которых нет в кодовой странице "
                       "Windows-1251: %1. Данные об организации не сохранены.")
                   .arg(nameOutside.join(" ")));
        NameOrg->setFocus();
        return false;
    }

    // A type longer than the column is no type it holds: it matches no row, and is not put
    // to the engine, which would refuse the comparison.
    if (type.size() > TypeNameLength) {
        return storeOrganisation(type, QString(), number, name);
    }
    if (!OpenQuery(dm->IBDB, dm->IBQuery1, "select id, name from type_org where name = :NAME",
                   {type})) {
        const QString text = "Ошибка открытия таблицы TYPE_ORG! Проверьте существование таблицы.";
        ShowAndLog(text, QString(), ShowFlag, MainWindowWidget());
        WriteLog(ProgramPath(MainLogName), text, 100);
        return false;
    }
    // A type that no row carries is stored as null.
    const QString typeId =
        dm->IBQuery1.isEmpty() ? QString() : dm->IBQuery1.fieldByName("ID").asString();
    dm->IBQuery1.close();
    return storeOrganisation(type, typeId, number, name);
}

bool TformLpuInfo::storeOrganisation(const QString& type, const QString& typeId, int number,
                                     const QString& name) {

    IbTable& table = dm->IBTable1;
    table.close();
    table.setDatabase(&dm->IBDB);
    table.setTransaction(dm->IBDB.defaultTransaction());
    table.setTableName("LPUINFO");
    try {
        table.open();
    } catch (const IbError& e) {
        const QString text = "Ошибка при открытии таблицы LPUINFO : " + e.text();
        ShowAndLog(text, QString(), ShowFlag, MainWindowWidget());
        WriteLog(ProgramPath(MainLogName), text, 200);
        return false;
    }
    QString storedNumber;
    QString storedName;
    try {
        if (table.recordCount() > 0) {
            table.first();
            table.edit();
        } else {
            table.insert();
        }
        table.fieldByName("TIPORG").setAsString(typeId);
        table.fieldByName("ORG_ID").setAsInteger(number);
        table.fieldByName("NAME").setAsString(name);
        table.post();
        // The row as the engine stored it (the name cut to its column).
        storedNumber = table.fieldByName("ORG_ID").asString();
        storedName = table.fieldByName("NAME").asString();
        table.close();
        table.transaction()->commit();
    } catch (const IbError& e) {
        table.close();
        IbTransaction* transaction = table.transaction();
        if (transaction && transaction->inTransaction()) {
            try {
                transaction->rollback();
            } catch (const IbError&) {
                // the transaction is gone either way
            }
        }
        const QString text = "Ошибка записи в таблицу LPUINFO : " + e.text() +
                             ". Данные об организации не сохранены.";
        ShowAndLog(text, QString(), ShowFlag, MainWindowWidget());
        WriteLog(ProgramPath(MainLogName), text, 200);
        return false;
    }

    try {
        IniWriteString(SettingsFileName, "Init", "TypeOrg", type);
        IniWriteString(SettingsFileName, "Init", "NumberOrg", storedNumber);
        IniWriteString(SettingsFileName, "Init", "NameOrg", storedName);
    } catch (const std::runtime_error& e) {
        const QString text = "Данные об организации записаны в базу данных, но не в файл "
                             "настроек: " +
                             QString::fromStdString(e.what());
        ShowAndLog(text, QString(), ShowFlag, this);
        WriteLog(ProgramPath(MainLogName), text, 200);
        return false;
    }
    NumberOrg->setText(storedNumber);
    NameOrg->setText(storedName);
    return true;
}
