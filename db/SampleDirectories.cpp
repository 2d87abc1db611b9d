/*
 * Turns two small tables held in the program into dBase files, one for institutions and one for
 * insurance companies. Both writers take the same path: create the file from its field list, then
 * append, fill and post a record per table row, and close. The institutions' table holds just a
 * code, a parent code and a name, and the other fields are computed from these or are constants.
 * The record function works on a table its caller has opened, so it can also fill a file made
 * elsewhere with the same field list.
 */
#include "SampleDirectories.h"

#include <QDate>
#include <QDir>

namespace {

// One institution or territory. The rows form a tree through their codes, and in the table below
// each parent stands ahead of its children.
struct Entry {
    int npp;
    // Code of the parent row; 0 marks a row at the top of the tree.
    int nppprev;
    // UTF-8 text, decoded when the record is written. Keep to characters that code page 866 has,
    // since the file is written in it; the № sign is one of them.
    const char* name;
};

// The town 27 is divided into districts (27xx), and its institutions stand under them.
const Entry LpuEntries[] = {
    {1, 0, "Агапкинский район"},
    {101, 1, "МУЗ \"Агапкинская центральная районная больница\""},
    {102, 1, "Агапкинская участковая больница"},
    {103, 1, "ФАП с. Красное"},
    {2, 0, "Березовский район"},
    {201, 2, "МУЗ \"Березовская ЦРБ\""},
    {202, 2, "Березовская стоматологическая поликлиника"},
    {3, 0, "г. Верхнереченск"},
    {301, 3, "Городская больница г. Верхнереченска"},
    {302, 3, "Детская поликлиника г. Верхнереченска"},
    {303, 3, "Станция скорой медицинской помощи"},
    {27, 0, "г. Тальминск"},
    {2710, 27, "Ленинский район г. Тальминска"},
    {2711, 2710, "Городская клиническая больница № 1"},
    {2712, 2710, "Городская поликлиника № 3"},
    {2713, 2710, "Женская консультация № 2"},
    {2720, 27, "Октябрьский район г. Тальминска"},
    {2721, 2720, "Городская больница № 4"},
    {2722, 2720, "Детская городская поликлиника № 5"},
    {2730, 27, "Заречный район г. Тальминска"},
    {2731, 2730, "Городская больница № 7 им. О'Брайена"},
    {2732, 2730, "Стоматологическая поликлиника № 2"},
    {90, 0, "Областные учреждения"},
    {9001, 90, "Тальминская областная клиническая больница"},
    {9002, 90, "Областной онкологический диспансер"},
};

// Gives the day-first text with leading zeros that the date fields are filled with: 2012, 3, 1
// becomes 01.03.2012. Numbers that form no real date give an empty string, because QDate is then
// invalid.
QString Date(int year, int month, int day) {
    return QDate(year, month, day).toString("dd.MM.yyyy");
}

// Logical fields are filled through the same text interface as the others, with these two words.
QString Logical(bool value) {
    return value ? "True" : "False";
}

} // namespace

// The names here must match those that AppendLpuDirectoryRecord sets, and the widths bound what it
// may compute. NPP has 4 digits, so codes end at 9999. For N fields the width counts the decimal
// point and the decimals: 12 with 2 decimals leaves 9 places before the point.
const QList<DbfTable::FieldDef>& LpuDirectoryFileFields() {
    // Built at the first call and kept until the program ends, so the returned reference stays
    // valid for callers.
    static const QList<DbfTable::FieldDef> fields = {
        {"NPP", 'N', 4, 0},         {"NAME", 'C', 50, 0},     {"NPPPREV", 'N', 4, 0},
        {"NAMEFULL", 'C', 80, 0},   {"NAMEMOK", 'C', 80, 0},  {"NAMESHORT", 'C', 30, 0},
        {"OGRN", 'C', 15, 0},       {"OKATO", 'C', 11, 0},    {"GTER", 'C', 2, 0},
        {"GKOD", 'C', 2, 0},        {"CATEGORY", 'N', 1, 0},  {"AGE", 'N', 1, 0},
        {"VTKU", 'N', 2, 0},        {"AKT", 'C', 10, 0},      {"D_BEG", 'D', 8, 0},
        {"D_END", 'D', 8, 0},       {"PERSON", 'N', 4, 0},    {"LEVEL", 'N', 2, 0},
        {"FATHER", 'N', 2, 0},      {"NUM_BEDS", 'N', 4, 0},  {"NUM_OMC", 'N', 4, 0},
        {"FIO", 'C', 40, 0},        {"ADRESS", 'C', 80, 0},   {"PHONE", 'C', 25, 0},
        {"TYPE1", 'N', 2, 0},       {"TYPE2", 'N', 2, 0},     {"BEG", 'N', 2, 0},
        {"INN", 'N', 12, 0},        {"OKOPF", 'C', 5, 0},     {"VEDOMST", 'N', 2, 0},
        {"FAX", 'C', 15, 0},        {"GKOD_OLD", 'C', 7, 0},  {"GTER_OLD", 'C', 4, 0},
        {"OKVED", 'C', 8, 0},       {"OKOGU", 'C', 5, 0},     {"KPP", 'N', 9, 0},
        {"DLO", 'N', 1, 0},         {"BEGS", 'N', 2, 0},      {"DMP", 'N', 1, 0},
        {"DMP_DOGOV", 'C', 6, 0},   {"DMP_DATE", 'D', 8, 0},  {"DMP_DATE2", 'D', 8, 0},
        {"DLO_DATE", 'D', 8, 0},    {"BUX", 'C', 40, 0},      {"VED_DATE", 'D', 8, 0},
        {"VED_DATE2", 'D', 8, 0},   {"VED_DOGOV", 'C', 6, 0}, {"SELF_STOM", 'C', 2, 0},
        {"PENS_DOGOV", 'C', 6, 0},  {"PENS_DATE", 'D', 8, 0}, {"PENS_DATE2", 'D', 8, 0},
        {"RAB_DOGOV", 'C', 9, 0},   {"RAB_DATE", 'D', 8, 0},  {"RAB_DATE2", 'D', 8, 0},
        {"TYPEUZ", 'N', 1, 0},      {"LPUPAY", 'N', 4, 0},    {"AKT_OLD", 'C', 10, 0},
        {"D_BEG_OLD", 'D', 8, 0},   {"D_END_OLD", 'D', 8, 0}, {"GOSZAKAZ", 'L', 1, 0},
        {"ADRESSPOST", 'C', 80, 0}, {"ORG", 'C', 50, 0},      {"PHONE_REG", 'C', 25, 0},
        {"E_MAIL", 'C', 40, 0},     {"DATE_BEG", 'D', 8, 0},  {"DATE_END", 'D', 8, 0},
        {"DTZAP", 'D', 8, 0},       {"OKFS", 'C', 2, 0},      {"U_MP", 'L', 1, 0},
        {"HT_MP", 'L', 1, 0},       {"SKOR_MP", 'L', 1, 0},   {"AVIA_MP", 'L', 1, 0},
        {"NOR_PAY", 'N', 12, 2},    {"FS_PAY", 'N', 12, 2},   {"M_OUT", 'L', 1, 0},
        {"PAY_WORK", 'L', 1, 0},    {"M_NP1", 'N', 3, 0},     {"M_NP2", 'N', 3, 0},
        {"MASTER", 'N', 4, 0},      {"TYPE3", 'N', 2, 0},     {"KT_COMPLEX", 'L', 1, 0},
        {"WWW", 'C', 40, 0},        {"NAME_E", 'C', 80, 0},   {"DUVED", 'D', 8, 0},
    };
    return fields;
}

// The table must already be created with the fields above, and the caller closes it. The parent
// code is also written to LPUPAY and MASTER, and it decides LEVEL: 1 when it is 0, otherwise 2. So
// 2711, which stands under 2710 under 27, gets 2 just as 2710 does. NAME is handed over uncut
// against a field of 50, while its three longer or shorter forms are cut to their widths.
void AppendLpuDirectoryRecord(DbfTable& table, int npp, int nppprev, const QString& name) {
    // The last two digits of the code drive the small values. For 2711 k is 11: GKOD is 11 % 90 +
    // 10 = 21, CATEGORY is 11 % 5 + 1 = 2, D_BEG is 12.12.2010 and NOR_PAY is 1011.50. The day is
    // 1 + k % 28, at most 28, so it exists in every month. Codes with the same ending share these
    // values: 101, 201 and 9001 all have k = 1.
    const int k = npp % 100;
    const QString code = QString::number(npp);
    table.append();
    // Fields are set by name, so the order of the calls below is free. The long codes are a fixed
    // prefix and a zero-padded number that together fill the field: OGRN is 5 digits and 10 more,
    // so 101 gives 102700000000101. KPP pads k and not the whole code, so 101 and 201 get the same
    // one.
    auto set = [&table](const char* field, const QString& value) {
        table.setFieldValue(field, value);
    };
    set("NPP", code);
    set("NAME", name);
    set("NPPPREV", QString::number(nppprev));
    set("NAMEFULL", (name + ", Тальминская область").left(80));
    set("NAMEMOK", (name + " (для МОК)").left(80));
    set("NAMESHORT", name.left(30));
    set("OGRN", QString("10270%1").arg(npp, 10, 10, QChar('0')));
    set("OKATO", QString("6940%1").arg(npp, 7, 10, QChar('0')));
    set("GTER", QString::number(npp % 90 + 10));
    set("GKOD", QString::number(k % 90 + 10));
    set("CATEGORY", QString::number(k % 5 + 1));
    set("AGE", QString::number(k % 3));
    set("VTKU", QString::number(k % 50));
    set("AKT", QString("А-%1").arg(npp));
    set("D_BEG", Date(2010, 1 + k % 12, 1 + k % 28));
    set("D_END", Date(2030, 12, 31));
    set("PERSON", QString::number(100 + k));
    set("LEVEL", QString::number(nppprev == 0 ? 1 : 2));
    set("FATHER", QString::number(k % 99));
    set("NUM_BEDS", QString::number(k * 10));
    set("NUM_OMC", QString::number(k * 7));
    set("FIO", "Иванова Мария Петровна");
    set("ADRESS", QString("г. Тальминск, ул. Садовая, д. %1").arg(npp));
    set("PHONE", QString("(3822) 55-%1").arg(k, 2, 10, QChar('0')));
    set("TYPE1", QString::number(k % 10));
    set("TYPE2", QString::number(k % 7));
    set("BEG", QString::number(k % 40));
    set("INN", QString("7017%1").arg(npp, 6, 10, QChar('0')));
    set("OKOPF", "72");
    set("VEDOMST", QString::number(k % 20));
    set("FAX", QString("(3822) 56-%1").arg(k, 2, 10, QChar('0')));
    set("GKOD_OLD", QString("%1").arg(npp, 7, 10, QChar('0')));
    set("GTER_OLD", QString("%1").arg(npp % 10000, 4, 10, QChar('0')));
    set("OKVED", "85.11.1");
    set("OKOGU", "49007");
    set("KPP", QString("7017%1").arg(k, 5, 10, QChar('0')));
    set("DLO", QString::number(k % 2));
    set("BEGS", QString::number(k % 30));
    set("DMP", QString::number(k % 2));
    set("DMP_DOGOV", QString("Д%1").arg(npp));
    set("DMP_DATE", Date(2012, 1, 10));
    set("DMP_DATE2", Date(2012, 12, 31));
    set("DLO_DATE", Date(2011, 3, 1));
    set("BUX", "Петрова Анна Сергеевна");
    set("VED_DATE", Date(2012, 2, 1));
    set("VED_DATE2", Date(2013, 2, 1));
    set("VED_DOGOV", QString("В%1").arg(npp));
    set("SELF_STOM", k % 2 ? "Да" : "Не");
    set("PENS_DOGOV", QString("П%1").arg(npp));
    set("PENS_DATE", Date(2012, 4, 1));
    set("PENS_DATE2", Date(2013, 4, 1));
    set("RAB_DOGOV", QString("Р-%1").arg(npp));
    set("RAB_DATE", Date(2012, 5, 1));
    set("RAB_DATE2", Date(2013, 5, 1));
    set("TYPEUZ", QString::number(k % 4 + 1));
    set("LPUPAY", QString::number(nppprev));
    set("AKT_OLD", QString("А-%1/09").arg(npp));
    set("D_BEG_OLD", Date(2009, 1, 1));
    set("D_END_OLD", Date(2009, 12, 31));
    set("GOSZAKAZ", Logical(k % 2));
    set("ADRESSPOST", QString("634050, г. Тальминск, ул. Садовая, д. %1").arg(npp));
    set("ORG", "Департамент здравоохранения Тальминской области");
    set("PHONE_REG", QString("(3822) 57-%1").arg(k, 2, 10, QChar('0')));
    set("E_MAIL", QString("lpu%1@zdrav.talmino.ru").arg(npp));
    set("DATE_BEG", Date(2013, 1, 1));
    set("DATE_END", Date(2013, 12, 31));
    set("DTZAP", Date(2012, 12, 20));
    set("OKFS", "14");
    set("U_MP", Logical(true));
    set("HT_MP", Logical(k % 3 == 0));
    set("SKOR_MP", Logical(k % 4 == 0));
    set("AVIA_MP", Logical(false));
    set("NOR_PAY", QString("%1.50").arg(1000 + k));
    set("FS_PAY", QString("%1.25").arg(2000 + k));
    set("M_OUT", Logical(k % 5 == 0));
    set("PAY_WORK", Logical(true));
    set("M_NP1", QString::number(k));
    set("M_NP2", QString::number(k + 1));
    set("MASTER", QString::number(nppprev));
    set("TYPE3", QString::number(k % 9));
    set("KT_COMPLEX", Logical(k % 2 == 0));
    set("WWW", QString("www.lpu%1.talmino.ru").arg(npp));
    set("NAME_E", QString("Medical institution %1").arg(npp));
    set("DUVED", Date(2012, 11, 15));
    table.post();
}

void WriteSampleLpuDirectory(const QString& folder) {
    DbfTable table;
    table.setOemTranslate(true); // the fund's files are in code page 866
    table.create(QDir(folder).filePath("lpu.dbf"), LpuDirectoryFileFields());
    // Records go out in table order, which keeps a parent ahead of its children in the file too.
    for (const Entry& entry : LpuEntries) {
        AppendLpuDirectoryRecord(table, entry.npp, entry.nppprev, QString::fromUtf8(entry.name));
    }
    table.close();
}

namespace {

// One insurance company; the last three members go into the fields PRIZN_OLD, PRIZN_POP and
// SMO_ASSIGN.
struct SmoEntry {
    int npp;
    const char* name;
    bool old;
    int population; // PRIZN_POP
    // Code of another row in the same table, as 7 points to 1.
    int assign;     // SMO_ASSIGN; 0: none
};

// The longest name has 27 characters, which fits the 30 of the NAME column in the smo table; the
// file's own field would take 50. One name holds an apostrophe and several hold double quotes, so
// SQL text built from them must escape or bind them.
const SmoEntry SmoEntries[] = {
    {0, "ТФОМС Тальминской области", false, 0, 0},
    {1, "ОАО СМК \"Тальмин-Мед\"", false, 1, 0},
    {2, "ЗАО СК \"Надежда-Здоровье\"", false, 1, 0},
    {3, "ООО МСК \"Сибирь\"", false, 2, 0},
    {4, "Филиал СМО \"РОСНО-МС\"", false, 1, 0},
    {5, "СК \"О'Кей Полис\"", false, 2, 0},
    {6, "ООО СМК \"Верхнереченская\"", true, 0, 0},
    {7, "ЗАО \"Тальминская страховая\"", false, 0, 1},
};

} // namespace

// WriteSampleSmoDirectory sets these same names, so a field renamed here must be renamed there as
// well.
const QList<DbfTable::FieldDef>& SmoDirectoryFileFields() {
    static const QList<DbfTable::FieldDef> fields = {
        {"NPP", 'N', 4, 0},       {"NAME", 'C', 50, 0},      {"PRIZN_OLD", 'L', 1, 0},
        {"PRIZN_POP", 'N', 2, 0}, {"SMO_ASSIGN", 'N', 4, 0},
    };
    return fields;
}

void WriteSampleSmoDirectory(const QString& folder) {
    DbfTable table;
    table.setOemTranslate(true); // the fund's files are in code page 866
    table.create(QDir(folder).filePath("smo.dbf"), SmoDirectoryFileFields());
    for (const SmoEntry& entry : SmoEntries) {
        table.append();
        table.setFieldValue("NPP", QString::number(entry.npp));
        table.setFieldValue("NAME", QString::fromUtf8(entry.name));
        table.setFieldValue("PRIZN_OLD", Logical(entry.old));
        table.setFieldValue("PRIZN_POP", QString::number(entry.population));
        // No successor is written as an empty value and not as 0, because 0 is itself a code in
        // this file, that of the first row.
        table.setFieldValue("SMO_ASSIGN", entry.assign ? QString::number(entry.assign) : QString());
        table.post();
    }
    table.close();
}
