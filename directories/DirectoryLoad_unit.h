#pragma once

// The load of a directory file from the fund: one routine serves the insurance companies
// and the medical institutions, each describing its table, the fields it reads, the records
// it skips and its texts.

#include "Outcome.h"
#include <QList>
#include <QString>
#include <functional>

class DbfTable;
class IbDatabase;
class IbTable;
class QWidget;
class TStatusBar;

// How a value of the file reaches its column.
enum class DirectoryTransfer {
    Text,    // the text form of the value; the empty text makes the column null, text for a
             // varchar column is cut to its length, text for a numeric column must be a number
    Integer, // read as a whole number and stored as one: an empty value is stored as 0, any
             // other text that is no whole number refuses the record
};

// One field of the file and the column that receives it.
struct DirectoryField {
    QString dbfField; // matched without regard to case
    QString column;
    DirectoryTransfer transfer = DirectoryTransfer::Text;
};

// The texts of one directory, e.g. for the insurance companies:
//   loadedLog     "Справочник СМО успешно загружен. Количество загруженных записей : "
//   loadedMessage "Справочник СМО загружен успешно! Для продолжения нажмите ОК."
//   clearFailed   "Ошибка очистки таблицы SMO! Возможно, она открыта другим пользователем."
//   openFailed    "Ошибка открытия таблицы SMO : "
//   notLoaded     "Справочник СМО не загружен"
struct DirectoryTexts {
    QString loadedLog;     // log line, followed by the count
    QString loadedMessage; // the box at the end of a load
    QString clearFailed;   // box and log when the table cannot be emptied
    QString openFailed;    // box and log when the table cannot be opened, + the engine's text
    QString notLoaded;     // first words of the box and log of a refused file or record
};

// What one directory loads.
struct DirectoryLoad {
    QString table;                // "SMO", "LPU"
    QList<DirectoryField> fields; // assigned in this order
    // Whether the current record of the file is stored; empty: every record is.
    std::function<bool(const DbfTable& file)> takesRecord;
    // Run after the last record, before the commit, in the load's own transaction; empty:
    // nothing is.
    QString completing;
    DirectoryTexts texts;
};

// The components a load works with: the window's own and the data module's (dm->IBDB with
// its default transaction, dm->IBTable1, dm->ATable1).
struct DirectoryLoadPlace {
    QWidget* window = nullptr;       // owner of the boxes
    TStatusBar* statusBar = nullptr; // panel 0: texts, panel 1: the gauge, sized by its window
    IbDatabase* database = nullptr;  // the rows go into its default transaction
    IbTable* table = nullptr;        // bound to the table for the inserts
    DbfTable* file = nullptr;        // reads the file
    // Records sent to a server in one call; 0: DirectoryRecordsPerServerCall. The engine
    // inside the program takes one record a call whatever this says.
    int recordsPerServerCall = 0;
};

// Records a directory load sends to a server in one call: of 8, 16, 24, 32 and 64, the one
// that loaded the 84 fields of the LPU directory fastest ("lpu_load_bench 30000 calls").
inline constexpr int DirectoryRecordsPerServerCall = 24;

// The place of a window's load: the window with its status bar, and the data module's
// connection, table data set and DBF table.
DirectoryLoadPlace DataModuleLoadPlace(QWidget* window, TStatusBar* statusBar);

enum class DirectoryLoadResult {
    Cancelled, // the file dialog was cancelled: nothing happened
    Refused,   // the file, the emptying or the table failed before any row: nothing changed
    Failed,    // a record could not be stored: everything rolled back, the old rows remain
    Loaded,    // every record is stored and committed
};

// Success: Loaded. The load says what it did in its own boxes, in the order of its steps, so
// a failure has been shown and logged (it is reported).
struct DirectoryLoadOutcome : Outcome {
    DirectoryLoadOutcome() : Outcome(Outcome::reported()) {}
    DirectoryLoadResult result = DirectoryLoadResult::Cancelled;
    int count = 0;  // rows stored (Loaded)
    int record = 0; // the record that failed (Failed), 1-based physical number
};

// The filter of the file dialog: the fund's files end in ".dbf" in any letter case.
QString DirectoryFileFilter();
// The folder the file dialog opens in: the one the user last loaded a directory file from
// (SettingKey::DirectoryFilesFolder), and before the first load the folder of the sample
// files, "samples" in the program folder.
QString DirectoryFileFolder();

// Shows the file dialog (through the seam) and, unless it is cancelled, loads the chosen
// file with LoadDirectoryFile.
DirectoryLoadOutcome LoadDirectory(const DirectoryLoad& load, const DirectoryLoadPlace& place);

// Replaces every row of the table with the records of the file, as one unit:
// - The file is checked first: a file that is not a readable DBF table, or lacks a field
//   that the load reads, is refused with a box and a "tabelix.log" line naming the file and
//   what is wrong; nothing is touched.
// - The emptying ("delete from <table>") and every row go into the database's default
//   transaction, committed once after the last record. The rows go to the engine several
//   records to a call (IbInsertBatch), each field read by a plan made once before the first
//   record; the table data set is opened for its columns only.
// - A record the table refuses rolls all of it back: a box and a log line name the record's
//   number and the column; the table keeps its previous rows. The box comes once the
//   progress display and the busy pointer are gone. So does a value that its field's type
//   does not allow (DbfTable::checkedValue), and a number for a column of numbers that the
//   column would not hold as written (a fraction where it holds whole numbers, more
//   decimals than it has): the box names the field and the text. An empty value stays empty.
// During the load the whole program shows the busy pointer, panel 1 of the status bar a
// gauge and panel 0 "Загрузка N/M:R зап/сек; HH:MM:SS до конца загрузки" (panel 0 grows
// while the load runs when the text is wider, and takes its width back after). Window events
// are processed after every record; the text and the gauge are painted about ten times a
// second (the record loop and the display of db/RecordCopy_unit). DirectoryLoadRunning() is true
// meanwhile, so that the window can refuse its own actions (another load, closing, Esc). Whatever
// the outcome, the pointer, the gauge, the file and the table data set are restored and closed.
// After a load panel 0 shows "Загружено записей : " + count, the log gets loadedLog + count (and
// how many values had characters outside Windows-1251, stored as "?") and the box loadedMessage.
DirectoryLoadOutcome LoadDirectoryFile(const QString& path, const DirectoryLoad& load,
                                       const DirectoryLoadPlace& place);

// Whether a directory load is running (in any window).
bool DirectoryLoadRunning();

// The fields of the fund's LPU directory file in the order the load reads them, each with the
// lpu column that takes it.
struct LpuTransferField {
    const char* field;
    const char* column;
};
const QList<LpuTransferField>& LpuTransferFields();

// The two directories the fund sends: what is read from each file into which table, which
// records count, and the texts of the load.
DirectoryLoad LpuDirectoryLoad();
DirectoryLoad SmoDirectoryLoad();
