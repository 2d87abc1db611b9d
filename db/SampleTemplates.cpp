#include "SampleTemplates.h"

#include "DbfTable.h"

#include <QDir>

namespace {

// Section I lines 01 to 09 (form rows 3 to 11). The checks on saving hold line 02 to the
// sum of lines 03 and 04, and line 07 to at most line 06, so the captions make 03 and 04
// the two parts of 02 and 07 a part of 06.
struct Line {
    // Kept as text because the leading zero is part of what the form shows.
    const char* number;
    const char* caption;
    // Added to the description of the line's value cell; empty when there is nothing to add.
    const char* note;
};

const Line kLines[] = {
    {"01", "Поступило обращений застрахованных лиц, всего", ""},
    {"02", "Жалобы, всего", "Строка 02 равна сумме строк 03 и 04"},
    {"03", "из них (из стр. 02): обоснованные", "Часть строки 02"},
    {"04", "из них (из стр. 02): необоснованные", "Часть строки 02"},
    {"05", "Обращения за консультацией (разъяснением)",
     "Заполняется хотя бы по одной СМО за период"},
    {"06", "Жалобы, урегулированные в досудебном порядке", ""},
    {"07", "из них (из стр. 06): решены в пользу застрахованных", "Строка 07 не больше строки 06"},
    {"08", "Исковые заявления, поданные в суд", ""},
    {"09", "Сумма средств, возмещенная застрахованным лицам (руб.)", ""},
};

// Two heading rows and the nine lines above. The cell loop follows the line table alone, so a
// tenth line needs 12 here.
constexpr int kRows = 11;
constexpr int kCols = 3;

void WriteTemplateHeader(const QString& path) {
    DbfTable table;
    table.setOemTranslate(true);
    // The start-up refuses the file if a field named in its insert for rp_trep is missing or
    // occurs twice, so these names must match that insert.
    table.create(path, {{"TREP_ID", 'N', 4, 0},
                        {"NAME", 'C', 100, 0},
                        {"OTYPE", 'N', 2, 0},
                        {"DB", 'D', 8, 0},
                        {"DE", 'D', 8, 0},
                        {"PERIOD", 'N', 2, 0},
                        {"TROWS", 'N', 2, 0},
                        {"TCOLS", 'N', 2, 0}});
    // One version of Section I per organisation type (1 medical institution, 2 insurance
    // company); both share the template's cells.
    const struct {
        int otype;
        const char* name;
    } versions[] = {
        {1, "Раздел I. Сведения об обращениях застрахованных лиц (ЛПУ)"},
        {2, "Раздел I. Сведения об обращениях застрахованных лиц (СМО)"},
    };
    // The records differ only in OTYPE and NAME.
    for (const auto& version : versions) {
        table.append();
        table.setFieldValue("TREP_ID", "1");
        table.setFieldValue("NAME", QString::fromUtf8(version.name));
        table.setFieldValue("OTYPE", QString::number(version.otype));
        table.setFieldValue("DB", "01.01.2013");
        table.setFieldValue("DE", QString());
        table.setFieldValue("PERIOD", "1");
        table.setFieldValue("TROWS", QString::number(kRows));
        table.setFieldValue("TCOLS", QString::number(kCols));
        table.post();
    }
    table.close();
}

void WriteTemplateCells(const QString& path) {
    DbfTable table;
    table.setOemTranslate(true);
    table.create(path, TemplateCellFields());
    const auto cell = [&](int r, int c, const char* kind, const QString& text, int send,
                          const QString& description) {
        table.append();
        table.setFieldValue("TREP_ID", "1");
        table.setFieldValue("R", QString::number(r));
        table.setFieldValue("C", QString::number(c));
        table.setFieldValue("T", QString::fromUtf8(kind));
        table.setFieldValue("D", text);
        table.setFieldValue("SEND", QString::number(send));
        table.setFieldValue("DESCR", description);
        table.post();
    };
    const char* titles[kCols] = {"Наименование показателя", "№ строки", "Значение"};
    for (int c = 1; c <= kCols; ++c)
        cell(1, c, "заголовок", QString::fromUtf8(titles[c - 1]), 0, "Заголовок графы");
    for (int c = 1; c <= kCols; ++c)
        cell(2, c, "заголовок", QString::number(c), 0, "Номер графы");
    int r = 3;
    for (const Line& line : kLines) {
        const QString number = QString::fromLatin1(line.number);
        cell(r, 1, "текст", QString::fromUtf8(line.caption), 0, QString());
        cell(r, 2, "текст", number, 0, QString());
        // Only the values go into the exchange file.
        const QString note = QString::fromUtf8(line.note);
        cell(r, 3, "число", QString(), 1,
             QStringLiteral("Строка %1, графа 3").arg(number) +
                 (note.isEmpty() ? QString() : QStringLiteral(". ") + note));
        ++r;
    }
    table.close();
}

} // namespace

// ProcessReceivedTemplates looks for exactly these two file names. The files are written one after
// the other, so an error in the second leaves the first in the folder.
void WriteSampleTemplates(const QString& folder) {
    const QDir dir(folder);
    WriteTemplateHeader(dir.filePath(QStringLiteral("rp_trep.dbf")));
    WriteTemplateCells(dir.filePath(QStringLiteral("rp_tcell.dbf")));
}

QList<DbfTable::FieldDef> TemplateCellFields() {
    return {{"TREP_ID", 'N', 4, 0}, {"R", 'N', 2, 0},    {"C", 'N', 2, 0},      {"T", 'C', 10, 0},
            {"D", 'C', 254, 0},     {"SEND", 'N', 2, 0}, {"DESCR", 'C', 254, 0}};
}
