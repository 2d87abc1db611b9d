#include "Schema_unit.h"

#include "Archive_unit.h"
#include "DbfTable.h"
#include "FbClient.h"
#include "IBFunctions_unit.h"
#include "IbSql.h"
#include "LoadWindow.h"
#include "Messages_unit.h"
#include "ProgramFolder.h"
#include "SafeFile_unit.h"
#include "Strings_unit.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <cerrno>

namespace {

// The lpu columns of the first catalogue, in descriptor order.
const char* const LpuBaseDescriptor =
    "NPP&N&4&0&&NPPPREV&N&4&0&&NAME&V&50&&&GTER&V&2&&&GKOD&V&2&&&CATEGORY&N&1&0&&"
    "AGE&N&1&0&&VTKU&S&&&&AKT&V&10&&&D_BEG&D&&&&D_END&D&&&&PERSON&S&&&&LEVL&N&2&0&&"
    "FATHER&N&2&0&&NUM_BEDS&N&4&0&&NUM_OMC&N&4&0&&FIO&V&40&&&ADRESS&V&80&&&"
    "PHONE&V&25&&&TYPE1&S&&&&TYPE2&S&&&&BEG&N&2&0&&OKPO&V&8&&&INN&N&12&0&&"
    "OKONX&N&5&0&&VEDOMST&N&2&0&&FAX&V&15&&&GTER_OLD&V&4&&&GKOD_OLD&V&7&&&"
    "OKATO&V&11&&&OGRN&V&15&&&OKVED&V&8&&&OKOGU&V&5&&&KPP&N&9&0&&DLO&S&&&&"
    "BEGS&N&2&0&&DMP&N&1&0&&DMP_DOGOV&V&6&&&DMP_D&D&&&&DMP_D2&D&&&&DLO_D&D&&&&"
    "BUX&V&40&&&VED_D&D&&&&VED_D2&D&&&&VED_DOGOV&V&6&&&SELF_STOM&V&2&&&"
    "PENS_DOGOV&V&6&&&PENS_D&D&&&&PENS_D2&D&&&&RAB_DOGOV&V&9&&&RAB_D&D&&&&"
    "RAB_D2&D&&&&TYPEUZ&N&1&0&&LPUPAY&N&4&0&&NAMEFULL&V&80&&&";

QString LpuDescriptor() {
    QString descriptor = LpuBaseDescriptor;
    for (const CatalogueAddedColumn& column : LpuLoadColumns()) {
        descriptor += column.column + "&" + column.typeLetter + "&" + column.length + "&&&";
    }
    return descriptor;
}

QString LogName() {
    return ProgramPath(MainLogName);
}

void Log(const QString& text, int limit) {
    WriteLog(LogName(), text, limit);
}

void LogLines(const QStringList& lines, int limit) {
    for (const QString& line : lines) {
        Log(line, limit);
    }
}

// A failed step is shown and kept in the main log.
void Fail(const QString& text, const FailureReporter& mainWindow) {
    ShowAndLog(text, QString(), ShowFlag, mainWindow);
    Log(text, LongLogLines);
}

QString ErrorText(const std::exception& e) {
    if (const auto* ib = dynamic_cast<const IbError*>(&e)) {
        return ib->text();
    }
    return QString::fromStdString(e.what());
}

// The fields that a received template file must carry, one per column of its insert.
struct TemplateFile {
    TemplateKind kind;
    const char* fileName;
    const char* table;
    const char* insert;
    const char* processedText;
};

const TemplateFile TemplateFiles[] = {
    {TemplateKind::Versions, "rp_trep.dbf", "rp_trep",
     "insert into rp_trep (TREP_ID,NAME,OTYPE,DB,DE,PERIOD,TROWS,TCOLS)values "
     "(:TREP_ID,:NAME,:OTYPE,:DB,:DE,:PERIOD,:TROWS,:TCOLS)",
     "Получен и обработан файл с новой структурой отчетных форм RP_TREP.DBF."},
    {TemplateKind::Cells, "rp_tcell.dbf", "rp_tcell",
     "insert into rp_tcell (TREP_ID,R,C,T,D,SEND,DESCR)values "
     "(:TREP_ID,:R,:C,:T,:D,:SEND,:DESCR)",
     "Получен и обработан файл с новой структурой отчетов RP_TCELL.DBF."},
};

const TemplateFile& TemplateFileOf(TemplateKind kind) {
    return TemplateFiles[kind == TemplateKind::Versions ? 0 : 1];
}

// The fields named by the ":NAME" markers of an insert.
QStringList InsertFields(const QString& insert) {
    IbQuery query;
    query.setSql(insert);
    QStringList names;
    for (const IbParam& param : query.params()) {
        names << param.name();
    }
    return names;
}

// A received template file is read once before its table is emptied, so that a file that
// cannot be taken in leaves the templates in force as they are.
QString TemplateFileProblem(const QString& path, const QStringList& fields) {
    try {
        DbfTable table;
        table.setOemTranslate(true);
        table.open(path);
        const QList<DbfTable::FieldDef> present = table.fields();
        for (const QString& field : fields) {
            QList<DbfTable::FieldDef> named;
            for (const DbfTable::FieldDef& def : present) {
                if (def.name.compare(field, Qt::CaseInsensitive) == 0) {
                    named << def;
                }
            }
            if (named.isEmpty()) {
                return "в файле нет поля " + field;
            }
            if (named.size() > 1) {
                return "в файле несколько полей с именем " + field;
            }
            // A value read as characters from, say, a binary number would be stored as garbage.
            if (!DbfTable::decodesType(named[0].type)) {
                return QString("поле %1 имеет тип %2, значения которого программа не читает")
                    .arg(named[0].name, QChar::fromLatin1(named[0].type));
            }
        }
        table.close();
    } catch (const DbfError& e) {
        return e.text();
    }
    return QString();
}

// The rows of the lookup tables that the system writes the IDs of.
struct LookupRows {
    const char* table;
    QList<QPair<int, QString>> rows;
};
const QList<LookupRows>& Lookups() {
    static const QList<LookupRows> lookups = {
        {"status_edit", {{1, "Введен"}, {2, "Записан в файл"}}},
        {"status_err", {{1, "Не проверен"}, {2, "Ошибок нет"}, {3, "Есть ошибки"}}},
        {"type_org", {{1, "ЛПУ"}, {2, "СМО"}}},
    };
    return lookups;
}

// The error statuses that a save writes, which a database made before saves checked a form
// lacks; its own rows, and their texts, stay as they are.
void AddMissingErrorStatuses(IbDatabase& database, const FailureReporter& mainWindow) {
    if (!TableExists(database, "status_err")) {
        return;
    }
    QStringList added;
    for (const LookupRows& lookup : Lookups()) {
        if (QString(lookup.table) != "status_err") {
            continue;
        }
        for (const auto& row : lookup.rows) {
            if (row.first == 1) {
                continue; // a new form's status comes with the database
            }
            IbQuery query;
            if (!OpenQuery(database, query, "select count(*) from status_err where id = :ID",
                           {row.first})) {
                return; // logged by OpenQuery; the next start tries again
            }
            const qint64 found = query.field(0).asInteger();
            query.close();
            if (found > 0) {
                continue;
            }
            if (!ExecuteSql(database, "insert into status_err (id, text) values (:ID, :TEXT)", true,
                            {row.first, row.second})) {
                Fail("Ошибка добавления строки в таблицу STATUS_ERR : " +
                         QString::number(row.first),
                     mainWindow);
                return;
            }
            added << QString::number(row.first) + " " + row.second;
        }
    }
    if (!added.isEmpty()) {
        Log("Добавлены статусы ошибочности : " + added.join(", "), ShortLogLines);
    }
}

} // namespace

const QList<CatalogueTable>& CatalogueTables() {
    static const QList<CatalogueTable> tables = {
        {"lpu", LpuDescriptor()},
        {"lpuinfo", "TIPORG&N&1&0&&ORG_ID&N&4&0&&NAME&V&50&&&"},
        {"rp_cell", "GUID&V&38&&not null&R&N&3&0&not null&C&N&3&0&not null&V&V&255&&&SMO_ID&S&&&&"},
        {"rp_rep", "GUID&V&38&&not null&ORG_ID&N&4&0&&DB&D&&&&TREP_ID&N&4&0&&STATUS&N&1&0&&"
                   "ERR&N&1&0&&SMO_ID&S&&&&DATE_STROK&V&13&&&"},
        {"rp_tcell", "TREP_ID&N&4&0&not null&R&N&2&0&not null&C&N&2&0&not null&T&V&10&&&D&V&255&&&"
                     "SEND&N&2&0&&DESCR&V&255&&&"},
        {"rp_trep", "TREP_ID&N&4&0&not null&NAME&V&255&&&OTYPE&N&2&0&&DB&D&&&&DE&D&&&&"
                    "PERIOD&N&2&0&&TROWS&N&2&0&&TCOLS&N&2&0&&"},
        {"smo", "SMO_ID&S&&&&NAME&V&30&&&PRIZN_OLD&V&2&&&PRIZN_POP&S&&&&SMO_ASSIGN&S&&&&"},
        {"status_edit", "ID&I&&&&TEXT&V&20&&&"},
        {"status_err", "ID&I&&&&TEXT&V&30&&&"},
        {"tmp", "P1&V&255&&&P2&V&255&&&P3&V&255&&&"},
        {"type_org", "ID&N&1&0&&NAME&V&10&&&"},
    };
    return tables;
}

QString CatalogueDescriptor(const QString& name, const QList<CatalogueTable>& catalogue) {
    for (const CatalogueTable& table : catalogue) {
        if (table.name == name) {
            return table.descriptor;
        }
    }
    return QString();
}

const QList<CatalogueIndex>& CatalogueIndices() {
    static const QList<CatalogueIndex> indices = {
        {"lpu_npp", "lpu", "npp"},
        {"lpu_nppprev", "lpu", "nppprev"},
        {"smo_smo_id", "smo", "smo_id"},
        {"rp_cell_guid", "rp_cell", "guid"},
        {"rp_rep_guid", "rp_rep", "guid"},
        // A form is looked up by its period, organisation and company, and a month's forms
        // by the first two: without it every lookup reads every stored form.
        {"rp_rep_db_org_smo", "rp_rep", "db, org_id, smo_id"},
    };
    return indices;
}

const QList<CatalogueAddedColumn>& LpuLoadColumns() {
    // Dates where the fund's file carries a date; every other value arrives as text (a
    // number, a logical "True"/"False" or characters), which a varchar of the widest
    // dBase character field takes whole.
    static const QList<CatalogueAddedColumn> columns = [] {
        const QStringList dates = {"DMP_DATE",  "DMP_DATE2",  "DLO_DATE", "VED_DATE",  "VED_DATE2",
                                   "PENS_DATE", "PENS_DATE2", "RAB_DATE", "RAB_DATE2", "D_BEG_OLD",
                                   "D_END_OLD", "DATE_BEG",   "DATE_END", "DTZAP",     "DUVED"};
        const QStringList order = {
            "NAMEMOK",   "NAMESHORT",  "LEVEL_IB",  "OKOPF",     "DMP_DATE",   "DMP_DATE2",
            "DLO_DATE",  "VED_DATE",   "VED_DATE2", "PENS_DATE", "PENS_DATE2", "RAB_DATE",
            "RAB_DATE2", "AKT_OLD",    "D_BEG_OLD", "D_END_OLD", "GOSZAKAZ",   "ADRESSPOST",
            "ORG",       "PHONE_REG",  "E_MAIL",    "DATE_BEG",  "DATE_END",   "DTZAP",
            "FS",        "U_MP",       "HT_MP",     "SKOR_MP",   "AVIA_MP",    "NOR_PAY",
            "FS_PAY",    "M_OUT",      "PAY_WORK",  "M_NP1",     "M_NP2",      "MASTER",
            "TYPE3",     "KT_COMPLEX", "WWW",       "NAME_E",    "DUVED"};
        QList<CatalogueAddedColumn> list;
        for (const QString& name : order) {
            if (dates.contains(name)) {
                list.append({"lpu", name, "D", ""});
            } else {
                list.append({"lpu", name, "V", "254"});
            }
        }
        return list;
    }();
    return columns;
}

QString ScratchTableStatement(const QString& createTable) {
    QString statement = createTable;
    statement.replace(0, QString("create table").size(), "create global temporary table");
    return statement + " on commit preserve rows";
}

bool ScratchTableIsPerConnection(IbDatabase& database) {
    IbTransaction own(&database);
    IbQuery query;
    query.setDatabase(&database);
    query.setTransaction(&own);
    query.setSql("select rdb$relation_type from rdb$relations where rdb$relation_name = 'TMP'");
    query.open();
    const bool perConnection = !query.eof() && query.field(0).asInteger() == 4;
    query.close();
    own.commit();
    return perConnection;
}

// --- Step 1: structure --------------------------------------------------------------------

void CheckDatabaseStructure(IbDatabase& database, const FailureReporter& mainWindow) {
    bool result = true;
    for (const CatalogueTable& catalogued : CatalogueTables()) {
        const QString& table = catalogued.name;
        if (!TableExists(database, table)) {
            try {
                // The scratch table of the entry window holds each connection's own rows.
                result = table == "tmp"
                             ? ExecuteSql(database,
                                          ScratchTableStatement(
                                              CreateTableStatement(table, catalogued.descriptor)),
                                          true)
                             : CreateTableFromDescriptor(database, table, catalogued.descriptor);
                Log("Создана таблица : " + table, ShortLogLines);
            } catch (const std::exception& e) {
                const QString text = "Ошибка создания таблицы : " + table + ErrorText(e);
                Fail(text, mainWindow);
                return;
            }
        }
        if (!result) {
            break;
        }
    }

    if (!FieldExists(database, "rp_rep", "DATE_STROK")) {
        // A failure is shown by AddField itself; the captions then stay empty until a start
        // that can add the column.
        AddField(database, "rp_rep", "DATE_STROK", "V", "13", "", true);
        IbTable table1;
        table1.setDatabase(&database);
        table1.setTransaction(database.defaultTransaction());
        table1.setTableName("RP_REP");
        table1.open();
        table1.first();
        while (!table1.eof()) {
            table1.edit();
            table1.fieldByName("DATE_STROK")
                .setAsString(PeriodCaption(table1.fieldByName("DB").asString()));
            table1.post();
            table1.next();
        }
        table1.close();
        // Committed at once: a later failing statement must not take the captions back while
        // the column stays, or no later start would ever fill them.
        IbTransaction* transaction = database.defaultTransaction();
        if (transaction->inTransaction()) {
            transaction->commit();
        }
    }
    // Columns that the institutions directory load writes, for databases made before them.
    for (const CatalogueAddedColumn& column : LpuLoadColumns()) {
        if (TableExists(database, column.table) &&
            !FieldExists(database, column.table, column.column)) {
            if (AddField(database, column.table, column.column, column.typeLetter, column.length,
                         "", true)) {
                Log("Добавлено поле : " + column.table + "." + column.column, ShortLogLines);
            }
        }
    }
    Log("Проверка структуры таблиц базы данных... Успешно", ShortLogLines);
    AddMissingErrorStatuses(database, mainWindow);

    IbQuery query1;
    if (!OpenQuery(database, query1, "select * from smo where smo_id = 0")) {
        throw IbError("CheckDatabaseStructure", "Справочник СМО не может быть прочитан");
    }
    query1.last();
    if (!query1.isEmpty()) {
        Log("Тальминское отделение ВТКУ обнаружено в справочнике СМО!", ShortLogLines);
    } else {
        try {
            ExecuteSql(database, FundSmoRowInsert, true);
            Log("Тальминское отделение ВТКУ успешно добавлено в справочник СМО!", ShortLogLines);
        } catch (const std::exception& e) {
            const QString text = "Ошибка добавления ТРВТКУ в таблицу SMO : " + ErrorText(e);
            Fail(text, mainWindow);
            return;
        }
    }
    query1.close();
}

// --- Step 2: received templates -----------------------------------------------------------

void ProcessReceivedTemplates(IbDatabase& database, const LoadWindow& mainWindow) {
    // Each file found is a unit of its own: a start with only rp_tcell.dbf replaces the cells
    // and leaves the versions as they are.
    for (const TemplateFile& file : TemplateFiles) {
        const QString path = ProgramPath(file.fileName);
        if (!QFile::exists(path)) {
            continue;
        }
        const TemplateTakeIn takeIn = TakeInTemplates(database, {{file.kind, path}}, mainWindow);
        if (!takeIn.taken) {
            // The templates in force stay, and the file is tried again at the next start.
            Fail(takeIn.text, mainWindow);
            continue;
        }
        // The received file goes only once its archive copy is written; otherwise it stays
        // and is taken in again at the next start (the table is emptied with each copy).
        QString error;
        if (!ArchiveIncoming(path, &error)) {
            const QString text =
                QString("Файл %1 принят, но не скопирован в архив: %2. Он остается в папке "
                        "программы.")
                    .arg(file.fileName, error);
            Fail(text, mainWindow);
            continue;
        }
        QFile::remove(path);
    }
}

QString TemplateFileName(TemplateKind kind) {
    return TemplateFileOf(kind).fileName;
}

QStringList TemplateFileFields(TemplateKind kind) {
    return InsertFields(TemplateFileOf(kind).insert);
}

TemplateTakeIn TakeInTemplates(IbDatabase& database, const QList<ReceivedTemplate>& files,
                               const LoadWindow& window) {
    const auto refused = [](const ReceivedTemplate& received, const QString& why) {
        return TemplateTakeIn{
            false, QString("Файл %1 не принят: %2").arg(QFileInfo(received.path).fileName(), why)};
    };
    for (const ReceivedTemplate& received : files) {
        const QString problem =
            TemplateFileProblem(received.path, TemplateFileFields(received.kind));
        if (!problem.isEmpty()) {
            return refused(received, problem);
        }
    }
    IbTransaction* transaction = database.defaultTransaction();
    if (!transaction) {
        return {false, "Шаблоны не приняты: нет транзакции по умолчанию"};
    }
    // What the transaction holds is committed; the empty text or why it was not.
    const auto commitPending = [transaction]() -> QString {
        try {
            if (transaction->inTransaction()) {
                transaction->commit();
            }
        } catch (const std::exception& e) {
            transaction->rollbackQuietly();
            return "Шаблоны не приняты: " + ErrorText(e);
        }
        return QString();
    };
    // The work before is committed as it always was; every table is emptied in the copies'
    // own transaction, so that a copy that does not come to its end takes the emptying back
    // with the rows (and the rows of a file before it) and leaves the templates in force.
    if (const QString failed = commitPending(); !failed.isEmpty()) {
        return {false, failed};
    }
    for (const ReceivedTemplate& received : files) {
        const TemplateFile& file = TemplateFileOf(received.kind);
        try {
            IbSql clear(&database, transaction);
            clear.setParamCheck(false);
            clear.setSql(QString("delete from ") + file.table);
            transaction->startTransaction();
            clear.execQuery();
        } catch (const std::exception& e) {
            transaction->rollbackQuietly(); // no emptying is left pending
            return refused(received, ErrorText(e));
        }
        try {
            IbQuery query;
            CopyDataSetToTable(database, query, received.path, file.insert, window, 0, "",
                               CopyRule::WholeFileLeftPending);
        } catch (const std::exception& e) {
            // A value of the file that does not read exactly as its field's type, a record the
            // table refuses, a file changed after its check or the database failing under the
            // copy: the copy has taken back all that the transaction held.
            return refused(received, ErrorText(e));
        }
    }
    if (const QString failed = commitPending(); !failed.isEmpty()) {
        return {false, failed};
    }
    for (const ReceivedTemplate& received : files) {
        Log(TemplateFileOf(received.kind).processedText, ShortLogLines);
    }
    return {true, QString()};
}

// --- Step 3: received script --------------------------------------------------------------

void ProcessReceivedScript(IbDatabase& database, const FailureReporter& mainWindow) {
    const QString path = ProgramPath("ibquery.sql");
    if (!QFile::exists(path)) {
        return;
    }
    Log("Получен и обрабатывается файл ibquery.sql!!! ", ShortLogLines);
    QStringList lines;
    {
        QFile file(path);
        QString reason;
        if (!OpenRegularFile(file, QIODevice::ReadOnly, &reason) && errno == EINVAL) {
            // a pipe or a device under the script's name: never waited on, nor removed
            Fail("Файл " + path + " не прочитан: " + reason + ".", mainWindow);
            return;
        }
        if (file.isOpen()) {
            QStringDecoder decoder("windows-1251");
            const QString text = decoder.decode(file.readAll());
            // Lines end as the fund's editor ended them: CR LF, LF or a lone CR.
            static const QRegularExpression lineEnd("\r\n|\n|\r");
            lines = text.split(lineEnd);
            if (!lines.isEmpty() && lines.last().isEmpty()) {
                lines.removeLast(); // the line end of the last line
            }
        }
    }
    IbTransaction* transaction = database.defaultTransaction();
    IbSql statement(&database, transaction);
    // A script statement is taken as it stands: a colon in it is no parameter.
    statement.setParamCheck(false);
    QStringList collected;
    for (const QString& line : lines) {
        if (!line.contains("&^^&")) {
            collected << line;
            continue;
        }
        try {
            statement.sql() = collected;
            transaction->startTransaction();
            statement.execQuery();
            if (transaction->inTransaction()) { // a script's own "commit" has ended it
                transaction->commit();
            }
            LogLines(collected, LongLogLines);
        } catch (const IbError& e) {
            const QString text = "Ошибка выполнения запроса: " + e.text();
            Fail(text, mainWindow);
            LogLines(collected, LongLogLines);
            transaction->rollbackQuietly();
        }
        collected.clear();
    }
    QFile::remove(path);
}

// --- Step 4: indices ----------------------------------------------------------------------

void CheckDatabaseIndices(IbDatabase& database) {
    for (const CatalogueIndex& index : CatalogueIndices()) {
        if (!IndexExists(database, index.name)) {
            // a failing index only slows the program down, and the next start tries again
            CreateIndex(database, index.name, index.table, index.columns);
        }
    }
    Log("Проверка индексов базы данных... Успешно", ShortLogLines);
}

void StartupMaintenance(IbDatabase& database, const LoadWindow& mainWindow) {
    CheckDatabaseStructure(database, mainWindow);
    ProcessReceivedTemplates(database, mainWindow);
    ProcessReceivedScript(database, mainWindow);
    CheckDatabaseIndices(database);
}

// --- A new database -----------------------------------------------------------------------

void CreateLookupTables(IbDatabase& database, const QList<CatalogueTable>& catalogue) {
    for (const LookupRows& lookup : Lookups()) {
        const QString descriptor = CatalogueDescriptor(lookup.table, catalogue);
        if (descriptor.isEmpty()) {
            throw IbError("CreateLookupTables",
                          QString("Таблица %1 не создана: её нет в каталоге").arg(lookup.table));
        }
        if (!TableExists(database, lookup.table) &&
            !CreateTableFromDescriptor(database, lookup.table, descriptor)) {
            throw IbError("CreateLookupTables", QString("Таблица %1 не создана").arg(lookup.table));
        }
        const QString idColumn = ExtractPart(descriptor, "&", 1);
        const QString textColumn = ExtractPart(descriptor, "&", 6);
        for (const auto& row : lookup.rows) {
            if (!ExecuteSql(database,
                            QString("insert into %1 (%2, %3) values (:ID, :TEXT)")
                                .arg(lookup.table, idColumn, textColumn),
                            true, {row.first, row.second})) {
                throw IbError("CreateLookupTables",
                              QString("Строки таблицы %1 не записаны").arg(lookup.table));
            }
        }
    }
}
