#include "OwnOrganisation_unit.h"

#include "FbClient.h"
#include "IBFunctions_unit.h"
#include "Settings_unit.h"
#include "Strings_unit.h"

#include <QStringList>
#include <stdexcept>

namespace {

const char* const NotStored = "Данные об организации не сохранены.";

// The type's ID as text; the empty text (stored as null) for a type no row carries. False
// when type_org cannot be read.
bool FindTypeId(IbDatabase& database, const QString& type, QString& typeId) {
    // Cleared first, so that an unmatched and an overlong type both give the empty text with true;
    // false is left for a failed read.
    typeId.clear();
    // A type longer than the column is no type it holds: it matches no row, and is not put
    // to the engine, which would refuse the comparison.
    if (type.size() > OrganisationTypeNameLength) {
        return true;
    }
    IbQuery query;
    if (!OpenQuery(database, query, "select id, name from type_org where name = :NAME", {type})) {
        return false;
    }
    if (!query.isEmpty()) {
        typeId = query.fieldByName("ID").asString();
    }
    query.close();
    return true;
}

// The lpuinfo row, committed; false with the outcome's failure set.
bool StoreRow(IbDatabase& database, const QString& typeId, int number, const QString& name,
              OwnOrganisationStore& outcome) {
    IbTable table;
    table.setDatabase(&database);
    table.setTransaction(database.defaultTransaction());
    table.setTableName("LPUINFO");
    try {
        table.open();
    } catch (const IbError& e) {
        outcome.fail("Ошибка при открытии таблицы LPUINFO : " + e.text(), LongLogLines);
        outcome.setOverMainWindow();
        return false;
    }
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
        outcome.number = table.fieldByName("ORG_ID").asString();
        outcome.name = table.fieldByName("NAME").asString();
        table.close();
        database.defaultTransaction()->commit();
    } catch (const IbError& e) {
        table.close();
        database.defaultTransaction()->rollbackQuietly();
        outcome.fail("Ошибка записи в таблицу LPUINFO : " + e.text() + ". " + QString(NotStored),
                     LongLogLines);
        outcome.setOverMainWindow();
        return false;
    }
    return true;
}

} // namespace

bool ReadOwnOrganisation(IbDatabase& database, OwnOrganisation& found, QString* message) {
    // Reset before the query, so that a failed read or an empty table leaves present false and no
    // earlier result.
    found = OwnOrganisation();
    const QString statement = "select tiporg, org_id from lpuinfo";
    IbQuery query;
    query.setDatabase(&database);
    query.setTransaction(database.defaultTransaction());
    query.setSql(statement);
    try {
        query.open();
    } catch (const IbError& e) {
        query.close();
        if (message) {
            *message = "Ошибка при выполнении запроса : " + statement + " " + e.text();
        }
        return false;
    }
    if (!query.isEmpty()) {
        query.first();
        found.present = true;
        // Fields are taken by position and must follow the select list: 0 is tiporg, 1 is org_id.
        // known() relies on this null test, not on the value of type.
        found.typeKnown = !query.field(0).isNull();
        found.type = int(query.field(0).asInteger());
        found.orgId = int(query.field(1).asInteger());
    }
    query.close();
    return true;
}

OwnOrganisationText ReadOwnOrganisationSettings() {
    const TSettings settings = TSettings::Read();
    return {settings.organisationType(), settings.organisationNumber(),
            settings.organisationName()};
}

QString OrganisationLine() {
    const OwnOrganisationText settings = ReadOwnOrganisationSettings();
    const QString name = settings.name.trimmed();
    const QString type = settings.type.trimmed();
    const QString number = settings.number.trimmed();
    // A type alone gives no line, as it is printed only together with a number.
    if (name.isEmpty() && number.isEmpty()) {
        return QString();
    }
    QString line = "Организация : " + name;
    if (!number.isEmpty()) {
        // Type "A" and number "12" add " (A № 12)"; without a type it is " (№ 12)".
        line += " (" + (type.isEmpty() ? QString("№ ") : type + " № ") + number + ")";
    }
    return line;
}

int OrganisationNumber(const QString& text) {
    const QString digits = text.trimmed();
    // The length limit keeps toInt() from overflowing. Leading zeros count: "0012" gives 12,
    // "00012" is refused. A larger LargestOrganisationNumber needs a larger limit here too.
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
    return number <= LargestOrganisationNumber ? number : -1;
}

OwnOrganisationRefusal CheckOwnOrganisation(const OwnOrganisationText& typed, int& number) {
    using Field = OwnOrganisationField;
    const QString numberText = typed.number.trimmed();
    if (numberText.isEmpty()) {
        return {Outcome::failure("Не указан номер ЛПУ(СМО). " + QString(NotStored), ShortLogLines),
                Field::Number};
    }
    number = OrganisationNumber(numberText);
    if (number < 0) {
        return {Outcome::failure(
                    QString("Номер ЛПУ(СМО) \"%1\" не подходит: нужно целое число от 0 до %2. %3")
                        .arg(numberText, QString::number(LargestOrganisationNumber), NotStored),
                    ShortLogLines),
                Field::Number};
    }
    const QStringList typeOutside = CharactersOutsideWindows1251(typed.type);
    if (!typeOutside.isEmpty()) {
        return {Outcome::failure(
                    QString("В типе организации есть символы, которых нет в кодовой странице "
                            "Windows-1251: %1. %2")
                        .arg(typeOutside.join(" "), NotStored),
                    ShortLogLines),
                Field::Type};
    }
    if (typed.name.size() > OrganisationNameLength) {
        return {Outcome::failure(
                    QString("Наименование организации длиннее %1 символов (%2). Сократите его. %3")
                        .arg(QString::number(OrganisationNameLength),
                             QString::number(typed.name.size()), NotStored),
                    ShortLogLines),
                Field::Name};
    }
    const QStringList nameOutside = CharactersOutsideWindows1251(typed.name);
    if (!nameOutside.isEmpty()) {
        return {
            Outcome::failure(
                QString("В наименовании организации есть символы, которых нет в кодовой странице "
                        "Windows-1251: %1. %2")
                    .arg(nameOutside.join(" "), NotStored),
                ShortLogLines),
            Field::Name};
    }
    return {};
}

OwnOrganisationStore StoreOwnOrganisation(IbDatabase& database, const QString& type, int number,
                                          const QString& name) {
    OwnOrganisationStore outcome;
    QString typeId;
    if (!FindTypeId(database, type, typeId)) {
        outcome.fail("Ошибка открытия таблицы TYPE_ORG! Проверьте существование таблицы.",
                     ShortLogLines);
        outcome.setOverMainWindow();
        return outcome;
    }
    if (!StoreRow(database, typeId, number, name, outcome)) {
        return outcome;
    }
    try {
        TSettings settings = TSettings::Read();
        settings.setText(SettingKey::TypeOrg, type);
        settings.setText(SettingKey::NumberOrg, outcome.number);
        settings.setText(SettingKey::NameOrg, outcome.name);
        settings.write();
    } catch (const std::runtime_error& e) {
        outcome.fail("Данные об организации записаны в базу данных, но не в файл настроек: " +
                         QString::fromStdString(e.what()),
                     LongLogLines);
        return outcome;
    }
    return outcome;
}
