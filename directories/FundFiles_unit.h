#pragma once

// The files the fund sends, taken in one step: template pairs, the insurance companies and the
// medical institutions directories, each told by its fields, whether picked as DBF files or
// packed in a zip or rar archive.

#include "DirectoryLoad_unit.h"
#include "Outcome.h"

#include <QList>
#include <QString>
#include <QStringList>

// What a received DBF file is, told by the fields it holds.
enum class FundFileKind {
    TemplateVersions, // rp_trep: TREP_ID, TROWS, TCOLS
    TemplateCells,    // rp_tcell: TREP_ID, R, C, SEND
    SmoDirectory,     // NPP and PRIZN_OLD
    LpuDirectory,     // NPP and NPPPREV
    Unknown,          // none of them, more than one, or no DBF table at all
};
FundFileKind FundFileKindOf(const QString& path);
// "шаблон отчетных форм", "справочник СМО", ..., "неизвестный файл".
QString FundFileKindName(FundFileKind kind);

// What became of one received file.
struct FundFileResult {
    QString name; // as the user knows it: "smo.dbf", or "fund.zip: rp_trep.dbf"
    FundFileKind kind = FundFileKind::Unknown;
    bool taken = false;
    QString text; // what was taken ("загружено записей: 40"), or why it was not
};

// Succeeded when every file was taken; otherwise failed with text() as its text.
struct FundFilesOutcome : Outcome {
    QList<FundFileResult> files; // refused archive entries first, then the files read
    // The one box: "Принято:" with the files taken, "Не принято:" with the others and why.
    QString text() const;
};

// The filter of the file dialog: DBF files, and zip and rar archives, in any letter case.
QString FundFilesFilter();

// Takes the files in:
// - An archive (".zip", ".rar" in any letter case) is unpacked into a private temporary folder
//   that is removed after: only the bare names of its entries are used, an entry whose name
//   leads out of the archive (a "..", an absolute path) or that is a link is refused, and a
//   rar archive is unpacked by bsdtar from the system's folders, or refused with what to
//   install.
// - A template pair (rp_trep and rp_tcell) is taken in as the start-up takes template files,
//   both in one unit; a half without its other half, or with a half refused, is not taken.
// - A directory file is loaded as its window loads it (progress, refusals, all or nothing).
// - Two files of one kind are both refused: the later would undo the earlier.
// - Every file taken is copied under arh/in (ArchiveIncoming); the picked files stay where
//   they are.
// The texts of the loads' boxes gather in the outcome; nothing is shown.
// The files go where the directory loads put theirs (the window, its status bar, the
// connection, the table data set and the DBF table); the template copy shows its progress in
// that status bar too.
FundFilesOutcome TakeFundFiles(const QStringList& paths, const DirectoryLoadPlace& place);

// The menu's action: the file dialog of one or more files (through the seam), the files taken
// in, and one box over the window with what was taken and what was not, also in "tabelix.log":
// "Сообщение" when every file was taken, a failure's box otherwise.
// Nothing happens when the dialog is cancelled or a directory load is running.
void ReceiveFundFiles(QWidget* window, TStatusBar* statusBar);
