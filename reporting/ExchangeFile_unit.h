#pragma once

#include "Archive_unit.h"
#include "DbfTable.h"
#include "Outcome.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class IbDatabase;
class QWidget;

// The exchange file through which Section I forms go to the fund: "FRP" + the organisation
// number (at least three digits) + the period as yyyymmdd + ".dbf" in the folder "out" of the
// program folder, a dBase III table (language-driver byte of code page 1251) of the fields
// GUID C 38, ORG_ID N 4, DB D 8, TREP_ID N 4, R N 3, C N 3, V C 255. Letters are always
// written in Windows-1251, whatever OEM translation the table had before.
//
// A file is written under a temporary name beside its final one and renamed over the final
// name only when it is complete, so an earlier complete file stays until then and a writing
// that stops halfway leaves it as it was:
//
//     const QString path = CreateFileRazdel1(periodText, orgId); // empty: shown and logged
//     OpenExchangeFile(dm->ATable1, path);                       // throws DbfError
//     AppendRazdel1Instance(dm->ATable1, ..., &error);           // once per form
//     CompleteExchangeFile(dm->ATable1, path, &error);           // closes and renames
//     ... messages, ArchiveOutgoing(path), PackExchangeFile(path) ...
//
// SendRazdel1Forms runs all of it for the windows that send forms.

// "FRP00520240501.dbf" for organisation 5 and the period date text "01.05.2024".
QString ExchangeFileName(const QString& periodText, int orgId);
// The full final path in "out", and the temporary path the file created for it is written
// under (empty when none is being written).
QString ExchangeFilePath(const QString& periodText, int orgId);
QString ExchangeWritingPath(const QString& path);

// Creates the new, empty exchange file of the period under a temporary name of its own (the
// program's temporary files of "out" that no running write owns are removed first)
// and gives its final path; the program holds the temporary file's lock until it is
// completed or abandoned. When it cannot be created: shows
// "Ошибка создания файла " + the path + " : " + the system's reason (ShowAndLog, show only),
// writes it to "tabelix.log" (200 lines kept) and gives the empty text.
QString CreateFileRazdel1(const QString& periodText, int orgId);

// The fields of an exchange file, in their order: GUID C38, ORG_ID N4, DB D8, TREP_ID N4,
// R N3, C N3, V C255.
const QList<DbfTable::FieldDef>& ExchangeFileFields();

// Opens `table` for appending on the file being written for `path` (OEM translation off).
// Throws DbfError.
void OpenExchangeFile(DbfTable& table, const QString& path);

// One form as it goes into the file.
struct Razdel1ExchangeInstance {
    QString guid;
    int orgId = 0;
    QString periodText; // dd.mm.yyyy, the first day of the month
    int smoId = 0;
    int rowCount = 0; // of the template in force for the period
    int colCount = 0;
};

// Appends the header record (R 0, C 1, V the SMO_ID) and then, row by row and left to right,
// one record for every cell whose template cell (rp_tcell, TREP_ID 1) has SEND = 1, with the
// stored text of the instance's cell (empty when it has none). The template cells and the
// cells are read with statements of its own, values as parameters. A stored text that is longer
// than the field or has a character outside code page 1251 is written cut to the field, with such a
// character as "?". False with `error` set (the statement's or the file's failure) when a
// read or a write fails; the records already appended stay in the unfinished file.
bool AppendRazdel1Instance(DbfTable& table, IbDatabase& database,
                           const Razdel1ExchangeInstance& instance, QString* error);

// Closes `table`, making sure that every write, the flush, the sync to the disk and the close
// succeeded, and renames the written file over `path` (an earlier file of that name is
// replaced only now). False with `error` set (the system's reason) when any of it fails; the
// unfinished file is removed and the earlier file stays byte for byte.
// Before the rename the finished file is read back and compared, record by record and field
// by field, with what was written since OpenExchangeFile, its field layout and its code page
// mark too; a file that differs is removed, and `error` says what differed.
bool CompleteExchangeFile(DbfTable& table, const QString& path, QString* error);
// Called with the finished file's temporary path just before it is read back; empty in the
// program. Tests change the file there, as a faulty disk or writer would.
extern std::function<void(const QString&)> BeforeExchangeFileReadBack;
// Closes `table` and removes the unfinished file; the earlier file of `path` stays.
void AbandonExchangeFile(DbfTable& table, const QString& path);

// The archiver is chosen by ChooseArchiver (Archive_unit.h).

// Packs the DBF file at `path` into base + ".rar" beside it (base: the path without its
// extension), removing an earlier base + ".rar" first: RunAndWait (archiver,
// a -ep1 "base" "path", wait, 1). Gives the archiver's exit code, -99 when it cannot be
// started. Shows and logs nothing itself (RunAndWait logs its own failures); the DBF file
// stays.
// An archiver that ChooseArchiver refuses is not run: -99, and `refusal` says why and where
// the archiver is to be put.
int PackExchangeFile(const QString& path, QString* refusal = nullptr);
// Unpacks the files of `archive` into `folder` under their bare names (archiver e -inul -o+
// -y archive folder/); false when the archiver fails or cannot be started.
bool UnpackExchangeFile(const QString& archive, const QString& folder);
// The line a failed packing adds when the archiver could not be started (code -99): which
// program was looked for, how to get it, and how to send the file unpacked.
QString ArchiverMissingAdvice();
// The base of a path: "/x/out/FRP00520240501" for "/x/out/FRP00520240501.dbf".
QString ExchangeFileBase(const QString& path);

// The two kinds of exchange file of a month: one form's (F6 of the entry window) and the
// summary of the month's forms (F6 of the summary window). Both have the same name.
enum class Razdel1FileKind { OneForm, Month };

// The forms an exchange file holds: the GUIDs of its header records (R 0, C 1) in their
// order, with the SMO_ID of each (their V). False when there is no such file or it cannot be
// read as an exchange file.
struct Razdel1FileForms {
    QStringList guids;
    QList<int> smoIds;
};
bool ReadExchangeFileForms(const QString& path, Razdel1FileForms& forms);

// What differs between the sends of the two windows: F6 of the entry window sends one form
// (OneForm), F6 of the summary window the forms of a month (Month).
struct Razdel1SendOptions {
    // The kind of file the send writes. Before it replaces a file in "out" of the other kind
    // that holds other forms, the person is asked ("Да" goes on, "Нет" writes nothing). The
    // kind of the file in "out" is read from its header records: one form's GUID or several.
    // An archive alone in "out" tells no kind and is replaced as before (its copy is in the
    // outgoing archive).
    Razdel1FileKind kind = Razdel1FileKind::OneForm;
    // A file that cannot be opened or written is named in the failure ("Ошибка создания файла "
    // or "Ошибка записи файла " + the path + " : " + the reason); otherwise the reason alone is
    // shown.
    bool nameFileInFailures = false;
    // "Данные за отчетную дату : " + the period + " обнаружены. Формируем отчетный файл."
    // is logged before the forms are written.
    bool logFormsFound = false;
    // The box "Файл " + path + " создан. Нажмите любую клавишу..." and the line "Файл " + path
    // + " создан." once the file's archive copy is written; without it the line alone is
    // logged as soon as the file is written.
    bool announceFile = false;
    // The file is packed by the archiver ("Show pack button" is 1).
    bool pack = false;
    // The box "Файл " + base + ".rar создан. Нажмите любую клавишу..." after a packing that
    // succeeded.
    bool announcePackedFile = false;
    // The archive takes the DBF file's place in "out": only an archive that the archiver made
    // without failing is copied, the DBF file is then removed (its dated copy stays), and a
    // failed packing says where the unpacked file stays. Otherwise the DBF file stays beside
    // the archive, and whatever archive there is after packing is copied.
    bool packedFileReplacesDbf = false;
    // The forms are marked sent (STATUS 2) at the end, whether or not the packing succeeded;
    // a copy that cannot be written says that they are not.
    bool markSent = false;
    // The owner of the boxes.
    QWidget* owner = nullptr;
    // Called once the file is complete in "out", before anything is said about it.
    std::function<void()> written;

    static Razdel1SendOptions OneForm(bool pack, QWidget* owner);
    static Razdel1SendOptions Month(bool pack, QWidget* owner);
};

// What a send did: success when every step was done (a failed packing among them). The boxes
// of a send come in the order of its steps, so a step that failed has been shown and logged
// (the failure is reported), and so has a packing that failed.
struct Razdel1SendOutcome : Outcome {
    Razdel1SendOutcome() : Outcome(Outcome::reported()) {}
    QString path;                // of the file; empty when it could not be created
    bool written = false;        // the file is complete in "out"
    bool archived = false;       // its copy, and the packed file's when there is one, are archived
    std::optional<int> packCode; // the archiver's exit code, when it ran
    bool marked = false;         // the forms are marked sent
    bool declined = false;       // the person chose to keep the file in "out": nothing written
};

// Sends forms to the fund: asks before a file of the other kind in "out" is replaced, creates
// the exchange file of the period and the own organisation number, writes every form into it
// in the order given, completes it, copies it into the outgoing archive, packs it and copies
// the packed file, and marks the forms sent, as the options say. Each step tells what it did
// in boxes (through the program's seam) and in "tabelix.log"; a step that fails is shown and
// logged, and ends the send.
Razdel1SendOutcome SendRazdel1Forms(DbfTable& table, IbDatabase& database,
                                    const QString& periodText, int orgId,
                                    const QList<Razdel1ExchangeInstance>& forms,
                                    const Razdel1SendOptions& options);

// F6 of the entry window: the stored form checked as a save checks it (CheckRazdel1Form),
// whatever its error status says, before anything is written. A form whose check finds a
// broken rule or a line that is no number is written only when the person answers "Да" to
// "Отчет не прошел проверку: " + the check's message + "\nВсе равно записать его в файл?";
// "Нет" writes nothing (declined). A form never checked keeps the check's outcome as its error
// status. Then SendRazdel1Forms with `options`.
Razdel1SendOutcome SendRazdel1Form(DbfTable& table, IbDatabase& database,
                                   const Razdel1ExchangeInstance& form,
                                   const Razdel1SendOptions& options);
