#include "DirectoryLoad_unit.h"

#include "DbfTable.h"
#include "FbClient.h"
#include "IBFunctions_unit.h"
#include "IbError.h"
#include "IbServices.h"
#include "IbStatementBatch.h"
#include "Interaction.h"
#include "Messages_unit.h"
#include "ProgramFolder.h"
#include "RecordCopy_unit.h"
#include "Schema_unit.h"
#include "Settings_unit.h"
#include "StatusBar.h"
#include "StatusBarWindow.h"
#include "Strings_unit.h"
#include "dm_unit.h"

#include <QApplication>
#include <QFileInfo>
#include <cstring>
#include <memory>
#include <optional>

namespace {

bool Running = false;

// Why the file cannot be loaded, or the empty text: it must open as a DBF table and hold
// every field the load reads, of a type the reader gives.
QString FileFault(DbfTable& file, const QString& path, const DirectoryLoad& load) {
    try {
        file.close();
        const QFileInfo info(path);
        file.setDatabaseName(info.absolutePath());
        file.setTableName(info.fileName());
        file.open();
        file.setOemTranslate(true);
        QStringList missing;
        for (const DirectoryField& field : load.fields) {
            if (!file.hasField(field.dbfField)) {
                missing << field.dbfField;
            } else if (!DbfTable::decodesType(file.fieldType(field.dbfField))) {
                return QStringLiteral("поле %1 файла %2 имеет тип %3, который не читается.")
                    .arg(field.dbfField, path, QChar(file.fieldType(field.dbfField)));
            }
        }
        if (!missing.isEmpty()) {
            return QStringLiteral("в файле %1 нет %2 %3.")
                .arg(path, missing.size() == 1 ? "поля" : "полей", missing.join(", "));
        }
    } catch (const DbfError& e) {
        return e.text();
    }
    return QString();
}

// Which column refuses its value in a row the engine refused: each value is cast on its
// own to its column's type. The empty text when every value passes alone (a key already
// stored, for one).
QString RefusingColumn(IbDatabase& database, IbTransaction* transaction, const DirectoryLoad& load,
                       const QList<QVariant>& values) {
    for (qsizetype k = 0; k < load.fields.size() && k < values.size(); ++k) {
        const DirectoryField& field = load.fields[k];
        if (values[k].isNull()) {
            continue;
        }
        try {
            IbQuery probe;
            probe.setDatabase(&database);
            probe.setTransaction(transaction);
            probe.setSql("select cast(:VALUE as type of column " + load.table + "." + field.column +
                         ") from rdb$database");
            probe.params()[0].setValue(values[k]);
            probe.open();
        } catch (const IbError&) {
            return field.column;
        }
    }
    return QString();
}

// While a load runs: the flag the windows ask, and the busy pointer over the whole program.
class LoadRunning {
public:
    LoadRunning() {
        Running = true;
        QApplication::setOverrideCursor(Qt::BusyCursor);
    }
    ~LoadRunning() {
        QApplication::restoreOverrideCursor();
        Running = false;
    }
    LoadRunning(const LoadRunning&) = delete;
    LoadRunning& operator=(const LoadRunning&) = delete;
};

// How one field of the file reaches its column, worked out once before the first record:
// looking fields and columns up by name for every record costs more than storing it.
struct FieldPlan {
    const DirectoryField* field = nullptr;
    int dbfIndex = 0;
    int column = 0;            // position of the column in the table
    bool numberColumn = false; // the column holds numbers: a value must be one
    int scale = 0;             // digits after the point the column holds
    int length = 0;            // the bytes the column takes: longer text is cut
};

// A load under way: what it reads, where it stores, and what it has stored so far.
struct DirectoryCopy {
    const DirectoryLoad& load;
    const DirectoryLoadPlace& place;
    QList<FieldPlan> plans;
    QByteArray value; // room for the longest value of the file
    std::unique_ptr<IbInsertBatch> batch;
    int inserted = 0;
    int replaced = 0; // values with characters stored as "?"
};

// Why a load that had begun is taken back: the record (0 when no record is to blame) and
// what follows the directory's first words in the box.
struct LoadFailure {
    int record = 0;
    QString text;
};

// The part of a box that tells which record of the file the table refused, and why.
QString RecordFailureText(const DirectoryCopy& copy, const QString& path, int recNo,
                          const QString& column, const QString& error) {
    QString where;
    if (!column.isEmpty()) {
        QString dbfField;
        for (const DirectoryField& field : copy.load.fields) {
            if (field.column == column) {
                dbfField = field.dbfField;
            }
        }
        where = ", поле " + dbfField + " (столбец " + column + ")";
    }
    return "запись #" + QString::number(recNo) + " файла " + path + " не принята" + where + ": " +
           error;
}

// A value for a column of numbers must be a number the column holds as it is written: the
// engine would round a fraction to the column's decimals without a word.
void CheckNumberForColumn(const FieldPlan& plan, QByteArrayView value) {
    const auto refuse = [&](const QString& what) {
        throw DbfError(QStringLiteral("в поле %1 записано «%2», %3")
                           .arg(plan.field->dbfField, FromWin1251(value.toByteArray()), what));
    };
    qsizetype i = 0;
    if (i < value.size() && (value[i] == '+' || value[i] == '-')) {
        ++i;
    }
    int digits = 0;
    for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) {
        ++digits;
    }
    int decimals = 0;
    int significant = 0; // decimals up to the last one that is not zero
    if (i < value.size() && value[i] == '.') {
        for (++i; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) {
            ++decimals;
            if (value[i] != '0') {
                significant = decimals;
            }
        }
    }
    if (i != value.size() || digits + decimals == 0) {
        refuse(QStringLiteral("а не число"));
    }
    if (significant > plan.scale) {
        refuse(
            plan.scale == 0
                ? QStringLiteral("а столбец %1 хранит только целые числа").arg(plan.field->column)
                : QStringLiteral("а столбец %1 хранит не больше %2 знаков после "
                                 "точки")
                      .arg(plan.field->column)
                      .arg(plan.scale));
    }
}

// Puts the value of one field of the current record into the row for its column.
void TransferField(DirectoryCopy& copy, int k, bool& replaced) {
    const FieldPlan& plan = copy.plans[k];
    const DbfTable& file = *copy.place.file;
    char* buffer = copy.value.data();
    const int length = file.windows1251Value(plan.dbfIndex, buffer, replaced);
    const QByteArrayView value(buffer, length);
    if (plan.field->transfer == DirectoryTransfer::Integer) {
        const std::optional<qint64> code = length == 0 ? 0 : DbfTable::wholeNumber(value);
        if (!code) {
            throw DbfError(QStringLiteral("в поле %1 записано «%2», а не целое число")
                               .arg(plan.field->dbfField, FromWin1251(value.toByteArray())));
        }
        copy.batch->setInteger(int(k), *code);
        return;
    }
    if (plan.numberColumn && length > 0) {
        CheckNumberForColumn(plan, value);
    }
    const int kept = qMin(length, plan.length);
    std::memcpy(copy.batch->text(int(k)), buffer, size_t(kept));
    copy.batch->setText(int(k), kept);
}

// The part of a box that names the record the engine refused and the column to blame.
LoadFailure RefusedRecordFailure(DirectoryCopy& copy, const QString& path, const IbBatchError& e) {
    IbDatabase& database = *copy.place.database;
    const QString column =
        RefusingColumn(database, database.defaultTransaction(), copy.load, e.values());
    return {e.tag(), RecordFailureText(copy, path, e.tag(), column, e.text())};
}

// Puts the current record of the file into the batch, unless the load passes it over. A
// record that cannot be read or stored gives Stop and says why in `failure`; the batch may
// name an earlier record than this one, sent with it.
RecordStep StoreRecord(DirectoryCopy& copy, const QString& path, int recNo, LoadFailure& failure) {
    DbfTable& file = *copy.place.file;
    const DirectoryField* current = nullptr;
    try {
        if (copy.load.takesRecord && !copy.load.takesRecord(file)) {
            return RecordStep::Passed;
        }
        for (qsizetype k = 0; k < copy.plans.size(); ++k) {
            current = copy.plans[k].field;
            // Every letter of code page 866 is in Windows-1251; a symbol or box drawing that
            // is not is stored as "?", and the values so changed are counted.
            bool lost = false;
            TransferField(copy, int(k), lost);
            if (lost) {
                ++copy.replaced;
            }
        }
        current = nullptr;
        copy.batch->addRow(recNo);
        ++copy.inserted;
        return RecordStep::Counted;
    } catch (const DbfError& e) {
        // the file's value itself is wrong, whatever the table would say of it
        failure = {recNo, RecordFailureText(copy, path, recNo,
                                            current ? current->column : QString(), e.text())};
    } catch (const IbBatchError& e) {
        failure = RefusedRecordFailure(copy, path, e);
    } catch (const std::exception& e) {
        failure = {recNo, RecordFailureText(copy, path, recNo, QString(),
                                            QString::fromStdString(e.what()))};
    }
    return RecordStep::Stop;
}

// Stores every record of the file and commits all of it, with the busy pointer and the
// progress shown meanwhile; the first record that cannot be read or stored ends the load.
// Gives the failure, or nothing when every record is stored and committed.
std::optional<LoadFailure> CopyDirectoryRecords(DirectoryCopy& copy, const QString& path) {
    DbfTable& file = *copy.place.file;
    LoadRunning running;
    LoadProgressDisplay display(copy.place.statusBar, qMax(1, file.recCount()));
    LoadFailure failure;
    int lastRecNo = 0;
    try {
        const bool completed = CopyRecords(
            file, display,
            [&](int recNo) {
                lastRecNo = recNo;
                return StoreRecord(copy, path, recNo, failure);
            },
            [](int recNo, int count, int rate, int secondsLeft) {
                return "Загрузка " + QString::number(recNo) + "/" + QString::number(count) + ":" +
                       QString::number(rate) + " зап/сек; " + FormatSeconds(secondsLeft) +
                       " до конца загрузки";
            });
        if (!completed) {
            return failure;
        }
        copy.batch->flush();
    } catch (const IbBatchError& e) {
        return RefusedRecordFailure(copy, path, e);
    } catch (const std::exception& e) {
        // the record after the last one stored cannot be read
        const int recNo = lastRecNo + 1;
        return LoadFailure{recNo, RecordFailureText(copy, path, recNo, QString(),
                                                    QString::fromStdString(e.what()))};
    }
    file.close();
    if (!copy.load.completing.isEmpty() &&
        !ExecuteSql(*copy.place.database, copy.load.completing, false)) {
        return LoadFailure{0, "не выполнен запрос " + copy.load.completing};
    }
    try {
        copy.place.database->defaultTransaction()->commit();
    } catch (const IbError& e) {
        return LoadFailure{0, e.text()};
    }
    return std::nullopt;
}

// Takes back everything a load stored and says why, with the box over the window and the
// line in "tabelix.log".
void TakeBackLoad(const DirectoryCopy& copy, const LoadFailure& failure) {
    copy.place.table->close();
    copy.place.database->defaultTransaction()->rollbackQuietly();
    copy.place.file->close();
    ShowAndLogFailure(copy.load.texts.notLoaded + ": " + failure.text +
                          "\nСправочник остался прежним.",
                      LongLogLines, copy.place.window);
}

// The plan of every field of the load, from the open file and table.
QList<FieldPlan> FieldPlans(const DbfTable& file, IbTable& table, const DirectoryLoad& load) {
    QList<FieldPlan> plans;
    for (const DirectoryField& field : load.fields) {
        FieldPlan plan;
        plan.field = &field;
        plan.dbfIndex = file.fieldIndex(field.dbfField);
        for (int i = 0; i < table.fieldCount(); ++i) {
            const IbField& column = table.field(i);
            if (column.name().compare(field.column, Qt::CaseInsensitive) == 0) {
                plan.column = i;
                plan.numberColumn = column.kind() == IbField::Kind::Integer ||
                                    column.kind() == IbField::Kind::Numeric;
                plan.scale = column.kind() == IbField::Kind::Numeric ? column.scale() : 0;
                // no value of the file is longer than its room: a call holds more records so
                plan.length = column.kind() == IbField::Kind::Text && column.size() > 0
                                  ? qMin(column.size(), file.valueRoom(plan.dbfIndex))
                                  : file.valueRoom(plan.dbfIndex);
                break;
            }
        }
        plans << plan;
    }
    return plans;
}

int ValueRoom(const DbfTable& file, const QList<FieldPlan>& plans) {
    int room = 1;
    for (const FieldPlan& plan : plans) {
        room = qMax(room, file.valueRoom(plan.dbfIndex));
    }
    return room;
}

// The prepared inserts of the load's rows; a table that refuses them is shown and logged,
// and nothing is changed.
bool StartBatch(DirectoryCopy& copy) {
    QList<IbInsertBatch::Column> columns;
    for (const FieldPlan& plan : copy.plans) {
        columns.append(
            {plan.field->column, plan.field->transfer == DirectoryTransfer::Integer, plan.length});
    }
    try {
        copy.batch = std::make_unique<IbInsertBatch>(
            *copy.place.database, *copy.place.database->defaultTransaction(), copy.load.table,
            columns,
            RecordsPerCall(*copy.place.database) == 1 ? 1
            : copy.place.recordsPerServerCall > 0     ? copy.place.recordsPerServerCall
                                                      : DirectoryRecordsPerServerCall);
    } catch (const IbError& e) {
        copy.place.table->close();
        copy.place.database->defaultTransaction()->rollbackQuietly();
        copy.place.file->close();
        ShowAndLogFailure(copy.load.texts.openFailed + e.text(), LongLogLines, copy.place.window);
        return false;
    }
    return true;
}

// Everything before the first record: the file checked, the work others left pending
// committed, the table emptied in the load's transaction and opened with every column the
// load writes. A step that fails is shown and logged, and nothing is changed.
bool BeginDirectoryLoad(const QString& path, const DirectoryLoad& load,
                        const DirectoryLoadPlace& place) {
    DbfTable& file = *place.file;
    IbTable& table = *place.table;
    IbDatabase& database = *place.database;
    IbTransaction* transaction = database.defaultTransaction();
    const QString fault = FileFault(file, path, load);
    if (!fault.isEmpty()) {
        file.close();
        ShowAndLogFailure(load.texts.notLoaded + ": " + fault, LongLogLines, place.window);
        return false;
    }
    // Work left pending by others is theirs: it is committed before the load begins, so that
    // undoing a failed load undoes nothing else.
    try {
        if (transaction->inTransaction()) {
            transaction->commit();
        }
    } catch (const IbError& e) {
        transaction->rollbackQuietly();
        file.close();
        ShowAndLogFailure(load.texts.notLoaded + ": " + e.text(), LongLogLines, place.window);
        return false;
    }
    if (const ExecuteSqlResult emptied = ExecuteSql(database, "delete from " + load.table, false);
        !emptied) {
        file.close();
        // Another desk loading the same directory holds its rows until it commits.
        Outcome refused = Outcome::failure(
            emptied.conflict ? load.texts.clearFailed + "\n" + BusyAdvice : load.texts.clearFailed,
            ShortLogLines);
        refused.setOverMainWindow();
        ShowFailure(refused, place.window);
        return false;
    }
    QString refusal;
    try {
        table.close();
        table.setDatabase(&database);
        table.setTransaction(transaction);
        table.setTableName(load.table);
        table.open();
        // Stored rows are counted, not held: the memory of a load does not grow with the file.
        table.setHoldInserted(false);
        for (const DirectoryField& field : load.fields) {
            if (refusal.isEmpty() && !table.findField(field.column)) {
                refusal = load.texts.notLoaded + ": в таблице " + load.table + " нет столбца " +
                          field.column + ".";
            }
        }
    } catch (const IbError& e) {
        refusal = load.texts.openFailed + e.text();
    }
    if (!refusal.isEmpty()) {
        table.close();
        transaction->rollbackQuietly();
        file.close();
        ShowAndLogFailure(refusal, LongLogLines, place.window);
        return false;
    }
    return true;
}

} // namespace

DirectoryLoadPlace DataModuleLoadPlace(QWidget* window, TStatusBar* statusBar) {
    DirectoryLoadPlace place;
    place.window = window;
    place.statusBar = statusBar;
    place.database = &dm->IBDB;
    place.table = &dm->IBTable1;
    place.file = &dm->ATable1;
    return place;
}

QString DirectoryFileFilter() {
    return QStringLiteral("Файлы dBase (*.dbf)|*.[dD][bB][fF]");
}

QString DirectoryFileFolder() {
    const QString last = TSettings::Read().directoryFilesFolder();
    if (!last.isEmpty() && QFileInfo(last).isDir()) {
        return last;
    }
    const QString samples = ProgramPath("samples");
    return QFileInfo(samples).isDir() ? samples : ProgramFolder();
}

bool DirectoryLoadRunning() {
    return Running;
}

DirectoryLoadOutcome LoadDirectory(const DirectoryLoad& load, const DirectoryLoadPlace& place) {
    if (Running) {
        return {};
    }
    const QString path = UserInteraction().openFileName(
        place.window, QString(), DirectoryFileFolder(), DirectoryFileFilter());
    if (path.isEmpty()) {
        return {};
    }
    // The next load starts where the user found this file.
    try {
        TSettings settings = TSettings::Read();
        settings.setText(SettingKey::DirectoryFilesFolder, QFileInfo(path).absolutePath());
        settings.write();
    } catch (const std::exception&) {
        // a settings file that cannot be written only costs the next dialog its folder
    }
    return LoadDirectoryFile(path, load, place);
}

DirectoryLoadOutcome LoadDirectoryFile(const QString& path, const DirectoryLoad& load,
                                       const DirectoryLoadPlace& place) {
    DirectoryLoadOutcome outcome;
    if (Running) {
        return outcome;
    }
    outcome.result = DirectoryLoadResult::Refused;
    if (!BeginDirectoryLoad(path, load, place)) {
        return outcome;
    }
    DirectoryCopy copy{load, place, FieldPlans(*place.file, *place.table, load), {}, {}};
    copy.value.resize(ValueRoom(*place.file, copy.plans));
    if (!StartBatch(copy)) {
        return outcome;
    }
    if (const std::optional<LoadFailure> failure = CopyDirectoryRecords(copy, path)) {
        TakeBackLoad(copy, *failure);
        outcome.result = DirectoryLoadResult::Failed;
        outcome.record = failure->record;
        if (failure->record == 0) {
            outcome.count = copy.inserted; // all stored, the commit failed
        }
        return outcome;
    }
    place.table->close();

    outcome.setOutcome(Outcome::success());
    outcome.result = DirectoryLoadResult::Loaded;
    outcome.count = copy.inserted;
    const QString countText = QString::number(outcome.count);
    QString loadedLine = load.texts.loadedLog + countText;
    if (copy.replaced > 0) {
        loadedLine += QStringLiteral(". Значения, в которых символы, отсутствующие в "
                                     "кодовой странице Windows-1251, записаны как «?»: ") +
                      QString::number(copy.replaced);
    }
    WriteLog(ProgramPath(MainLogName), loadedLine, ShortLogLines);
    if (place.statusBar) {
        place.statusBar->setPanelText(0, "Загружено записей : " + countText);
    }
    UserInteraction().showMessage(place.window, QStringLiteral("Сообщение"),
                                  load.texts.loadedMessage, Interaction::Icon::Information);
    return outcome;
}

const QList<LpuTransferField>& LpuTransferFields() {
    static const QList<LpuTransferField> fields = {
        {"NPP", "NPP"},
        {"NAME", "NAME"},
        {"NPPPREV", "NPPPREV"},
        {"NAMEFULL", "NAMEFULL"},
        {"NAMEMOK", "NAMEMOK"},
        {"NAMESHORT", "NAMESHORT"},
        {"OGRN", "OGRN"},
        {"OKATO", "OKATO"},
        {"GTER", "GTER"},
        {"GKOD", "GKOD"},
        {"CATEGORY", "CATEGORY"},
        {"AGE", "AGE"},
        {"VTKU", "VTKU"},
        {"AKT", "AKT"},
        {"D_BEG", "D_BEG"},
        {"D_END", "D_END"},
        {"PERSON", "PERSON"},
        {"LEVEL", "LEVEL_IB"}, // LEVEL is a reserved word of the database
        {"FATHER", "FATHER"},
        {"NUM_BEDS", "NUM_BEDS"},
        {"NUM_OMC", "NUM_OMC"},
        {"FIO", "FIO"},
        {"ADRESS", "ADRESS"},
        {"PHONE", "PHONE"},
        {"TYPE1", "TYPE1"},
        {"TYPE2", "TYPE2"},
        {"BEG", "BEG"},
        {"INN", "INN"},
        {"OKOPF", "OKOPF"},
        {"VEDOMST", "VEDOMST"},
        {"FAX", "FAX"},
        {"GKOD_OLD", "GKOD_OLD"},
        {"GTER_OLD", "GTER_OLD"},
        {"OKVED", "OKVED"},
        {"OKOGU", "OKOGU"},
        {"KPP", "KPP"},
        {"DLO", "DLO"},
        {"BEGS", "BEGS"},
        {"DMP", "DMP"},
        {"DMP_DOGOV", "DMP_DOGOV"},
        {"DMP_DATE", "DMP_DATE"},
        {"DMP_DATE2", "DMP_DATE2"},
        {"DLO_DATE", "DLO_DATE"},
        {"BUX", "BUX"},
        {"VED_DATE", "VED_DATE"},
        {"VED_DATE2", "VED_DATE2"},
        {"VED_DOGOV", "VED_DOGOV"},
        {"SELF_STOM", "SELF_STOM"},
        {"PENS_DOGOV", "PENS_DOGOV"},
        {"PENS_DATE", "PENS_DATE"},
        {"PENS_DATE2", "PENS_DATE2"},
        {"RAB_DOGOV", "RAB_DOGOV"},
        {"RAB_DATE", "RAB_DATE"},
        {"RAB_DATE2", "RAB_DATE2"},
        {"TYPEUZ", "TYPEUZ"},
        {"LPUPAY", "LPUPAY"},
        {"AKT_OLD", "AKT_OLD"},
        {"D_BEG_OLD", "D_BEG_OLD"},
        {"D_END_OLD", "D_END_OLD"},
        {"GOSZAKAZ", "GOSZAKAZ"},
        {"ADRESSPOST", "ADRESSPOST"},
        {"ORG", "ORG"},
        {"PHONE_REG", "PHONE_REG"},
        {"E_MAIL", "E_MAIL"},
        {"DATE_BEG", "DATE_BEG"},
        {"DATE_END", "DATE_END"},
        {"DTZAP", "DTZAP"},
        {"OKFS", "FS"},
        {"U_MP", "U_MP"},
        {"HT_MP", "HT_MP"},
        {"SKOR_MP", "SKOR_MP"},
        {"AVIA_MP", "AVIA_MP"},
        {"NOR_PAY", "NOR_PAY"},
        {"FS_PAY", "FS_PAY"},
        {"M_OUT", "M_OUT"},
        {"PAY_WORK", "PAY_WORK"},
        {"M_NP1", "M_NP1"},
        {"M_NP2", "M_NP2"},
        {"MASTER", "MASTER"},
        {"TYPE3", "TYPE3"},
        {"KT_COMPLEX", "KT_COMPLEX"},
        {"WWW", "WWW"},
        {"NAME_E", "NAME_E"},
        {"DUVED", "DUVED"},
    };
    return fields;
}

DirectoryLoad LpuDirectoryLoad() {
    DirectoryLoad load;
    load.table = "LPU";
    for (const LpuTransferField& field : LpuTransferFields()) {
        // The code is a number, and an empty code an entry 0; everything else goes as text.
        load.fields.append(
            {field.field, field.column,
             QString(field.field) == "NPP" ? DirectoryTransfer::Integer : DirectoryTransfer::Text});
    }
    load.texts.loadedLog = "Справочник ЛПУ успешно загружен. Количество загруженных записей : ";
    load.texts.loadedMessage = "Справочник ЛПУ загружен успешно! Для продолжения нажмите ОК.";
    load.texts.clearFailed =
        "Ошибка очистки таблицы LPU! Возможно, она открыта другим пользователем.";
    load.texts.openFailed = "Ошибка открытия таблицы LPU : ";
    load.texts.notLoaded = "Справочник ЛПУ не загружен";
    return load;
}

DirectoryLoad SmoDirectoryLoad() {
    DirectoryLoad load;
    load.table = "SMO";
    load.fields = {
        {"NPP", "SMO_ID", DirectoryTransfer::Text},
        {"NAME", "NAME", DirectoryTransfer::Text},
        {"PRIZN_OLD", "PRIZN_OLD", DirectoryTransfer::Text},
        {"PRIZN_POP", "PRIZN_POP", DirectoryTransfer::Text},
        {"SMO_ASSIGN", "SMO_ASSIGN", DirectoryTransfer::Text},
    };
    // Code 0 is the fund's own row, which is not the file's: the load stores it itself, as the
    // start-up does, so that the companies the month asks for stay the same. An empty code
    // reads as 0.
    // A code that is no number refuses the load (it throws); only an empty or zero one skips.
    load.takesRecord = [](const DbfTable& file) { return file.fieldAsCode("NPP") != 0; };
    load.completing = FundSmoRowInsert;
    load.texts.loadedLog = "Справочник СМО успешно загружен. Количество загруженных записей : ";
    load.texts.loadedMessage = "Справочник СМО загружен успешно! Для продолжения нажмите ОК.";
    load.texts.clearFailed =
        "Ошибка очистки таблицы SMO! Возможно, она открыта другим пользователем.";
    load.texts.openFailed = "Ошибка открытия таблицы SMO : ";
    load.texts.notLoaded = "Справочник СМО не загружен";
    return load;
}
