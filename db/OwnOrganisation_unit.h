#pragma once

#include "Outcome.h"

#include <QString>

class IbDatabase;

// The own organisation: its type, number and name, as the settings file keeps them in section
// "Init" ("TypeOrg", "NumberOrg", "NameOrg") and as the one row of lpuinfo keeps them (TIPORG,
// the type's ID in type_org; ORG_ID; NAME). The own-organisation dialog stores it; the Section
// I windows and the prints read it.

// What the Section I windows say when the own organisation is not known.
inline constexpr const char* OwnOrganisationMissing =
    "Не заданы данные о своей организации. Сначала введите их: меню \"Сервис\", пункт "
    "\"Данные об ЛПУ(СМО)\".";

// The number that lpuinfo.ORG_ID (numeric(4,0)) takes and the exchange file's ORG_ID field
// (N 4) carries: a whole number of at most four digits.
inline constexpr int LargestOrganisationNumber = 9999;
inline constexpr int OrganisationNameLength = 50;     // lpuinfo.NAME
inline constexpr int OrganisationTypeNameLength = 10; // type_org.NAME

// The own organisation as lpuinfo's first row holds it.
struct OwnOrganisation {
    bool present = false;   // the table has a row
    bool typeKnown = false; // TIPORG is not null
    int type = 0;
    int orgId = 0;
    // Known enough for forms to be made and sent under it: a type and a number other than 0.
    bool known() const { return present && typeKnown && orgId != 0; }
};

// Reads lpuinfo's first row. False when the table cannot be read, with `message`
// "Ошибка при выполнении запроса : " + the statement + " " + the engine's text.
bool ReadOwnOrganisation(IbDatabase& database, OwnOrganisation& found, QString* message);

// The organisation as typed in the dialog, or as the settings file keeps it (empty texts when
// absent).
struct OwnOrganisationText {
    QString type;
    QString number;
    QString name;
};
OwnOrganisationText ReadOwnOrganisationSettings();

// The line of the prints that names the own organisation, from its settings:
// "Организация : <name> (<type> № <number>)", the type left out when it is empty, the
// parenthesis when there is no number; the empty text when neither name nor number is set.
QString OrganisationLine();

// The number as it is stored, or -1 when the text (blanks around it aside) is not a number of
// digits only up to LargestOrganisationNumber.
int OrganisationNumber(const QString& text);

// Whether a typed organisation can be stored (success, with its number in `number`), or why
// not and the field to put right. Nothing is read or written.
enum class OwnOrganisationField { None, Type, Number, Name };
struct OwnOrganisationRefusal : Outcome {
    OwnOrganisationField field = OwnOrganisationField::None;
};
OwnOrganisationRefusal CheckOwnOrganisation(const OwnOrganisationText& typed, int& number);

// What storing did. A failure of the database is shown over the main window, one of the
// settings file over the dialog.
struct OwnOrganisationStore : Outcome {
    // What lpuinfo holds now (the engine's form of the number and the name).
    QString number;
    QString name;
};

// Stores a checked organisation as a whole or not at all: the type's ID is looked up in
// type_org by its name (a type no row carries, or longer than the column, is stored as null),
// the lpuinfo row is updated (inserted when the table is empty) and committed, and then the
// settings get exactly what the row holds, so that the dialog and the Section I windows never
// disagree.
OwnOrganisationStore StoreOwnOrganisation(IbDatabase& database, const QString& type, int number,
                                          const QString& name);
