#pragma once

#include "Outcome.h"

#include <QAbstractTableModel>
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class IbDatabase;
class QWidget;

// The archive of sent and received files: the dated copies under arh/out and arh/in of the
// program folder (arh/<out|in>/yyyy/MM/dd/<name>), what each of them is, the forms an exchange
// file holds, and a copy of one to send it again.

enum class ArchiveDirection { Outgoing, Incoming };

// One archived file as the folders tell it, without reading it.
struct TArchivedFile {
    QString path;       // full path
    QString packedPath; // the packed copy beside it (the same name with ".rar"), or empty
    ArchiveDirection direction = ArchiveDirection::Outgoing;
    QDate day;          // of its dated folder
    QDateTime modified; // when the copy was made
    QString name() const;
};

// The files of arh/out and arh/in under `programFolder`, newest first (by the day of their
// folder, then by the time the copy was made, then by name). A packed copy whose DBF file
// lies beside it is not listed apart: it is that file's packedPath. Only names and dates are
// read, so that an archive of thousands of files is listed at once; files outside the dated
// folders and unfinished ".part" copies are passed over.
QList<TArchivedFile> FindArchivedFiles(const QString& programFolder);

enum class ArchivedFileKind {
    Form,             // an exchange file of one form
    Month,            // an exchange file of the month's forms
    TemplateVersions, // rp_trep.dbf
    TemplateCells,    // rp_tcell.dbf
    LpuDirectory,     // the medical institutions directory
    SmoDirectory,     // the insurance companies directory
    Packed,           // a packed copy whose DBF file is not beside it
    Unknown,
};
// "Отчетная форма", "Сводный отчет за месяц", ..., "неизвестный файл".
QString ArchivedFileKindText(ArchivedFileKind kind);

// What a file is, read from its header and records.
struct TArchivedFileSummary {
    ArchivedFileKind kind = ArchivedFileKind::Unknown;
    QString organisation; // an exchange file's ORG_ID
    QList<int> orgTypes;  // the organisation types (OTYPE) of a template's versions
    QString period;       // "Май 2024"; a template's first day in force, "с 01.01.2013"
    QList<int> smoIds;    // of an exchange file's forms, in their order
    int records = -1;     // -1 when the file could not be read
};
TArchivedFileSummary ReadArchivedFileSummary(const QString& path);

// One form of an exchange file: its header record and the cell records that follow it.
struct TExchangeCell {
    int row = 0;
    int column = 0;
    QString value;
};
struct TExchangeForm {
    QString guid;
    int orgId = 0;
    QDate period;
    int smoId = 0;
    QList<TExchangeCell> cells;
};
struct TExchangeFileContent {
    QString path; // the file shown: the one chosen, or the packed copy it came from
    QString dbf;  // the DBF file read; for a packed copy, its path and the name inside
    QList<TExchangeForm> forms;
};

// Reads every form of an exchange file. A packed copy (".rar") is unpacked by the archiver
// into a folder of its own first. It fails (100 lines of "tabelix.log" kept) when the file is
// not an exchange file: "Файл " + path + " не является файлом обмена с ВТКУ: " + what is wrong
// (not a DBF table, a field of the seven missing or of another type, records before the first
// header record, a cell record of another form's GUID, an archive the archiver could not
// unpack).
Outcome ReadExchangeFileContent(const QString& path, TExchangeFileContent& content);

// What the database adds to a file: the names of the insurance companies and the lines of
// Section I's template (the texts of columns 1 and 2 of its rows), as the entry window shows
// them. Empty when the database is not connected or cannot be read.
struct TArchiveNames {
    QHash<int, QString> companies;   // by SMO_ID
    QHash<int, QString> orgTypes;    // type_org: the name of a type by its ID
    QHash<int, QString> lineNumbers; // by row: column 2 of the template, "01"
    QHash<int, QString> lineNames;   // by row: column 1 of the template
};
TArchiveNames ReadArchiveNames(IbDatabase& database);

// The line of a row as the entry window numbers it: the template's number of the line, and
// without a template row NN + 2 as line NN ("01" for row 3); the rows above line 01 as
// "стр. формы R".
QString ArchiveLineText(int row, const TArchiveNames& names);
// "12 Росгосстрах-Тальминск", or "12" when the name is unknown.
QString ArchiveCompanyText(int smoId, const TArchiveNames& names);

// The name an archived copy is sent under: the name of the file the program wrote, without
// the time mark a later copy of the same day gave the earlier one
// ("FRP00520240501_14-30-05.dbf" and "FRP00520240501_14-30-05_2.dbf" give
// "FRP00520240501.dbf").
QString SendingName(const QString& archivedPath);

// What a copy to a folder did: every file copied or kept, or the failure that ended it.
struct TArchiveCopyOutcome : Outcome {
    QStringList copied; // the paths written
    QStringList kept;   // the files of the folder the person chose to keep
};

// Copies the archived file, and its packed copy when there is one, into `folder` under their
// sending names. A file of that name already there is replaced only when the person says so
// ("Да"; "Нет" keeps it and copies the others); each copy is written beside it under a
// temporary name and takes its place only when it is complete. Boxes go through the seam
// over `owner`: at the end "Скопировано в папку "
// + folder + ": " + the names. A failure, "Ошибка копирования файла " + the file + " в папку "
// + folder + ": " + the reason, keeps 100 lines of "tabelix.log".
TArchiveCopyOutcome CopyArchivedFile(const TArchivedFile& file, const QString& folder,
                                     QWidget* owner);

// The list of the archive's files: the names and dates come from FindArchivedFiles, what a
// file is (kind, organisation, period, companies, records) is read from it the first time a
// row asks for it, as the grid shows that row, and kept.
class TArchiveListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Date, Direction, File, Kind, Organisation, Period, Companies, Records, Count };

    explicit TArchiveListModel(QObject* parent = nullptr);

    // Lists the archive of `programFolder` anew; `names` give the companies' names.
    void load(const QString& programFolder, const TArchiveNames& names = TArchiveNames());
    const TArchivedFile& file(int row) const { return files_[row]; }
    const TArchivedFileSummary& summary(int row) const;
    // How many files have been read so far.
    int filesRead() const { return int(summaries_.size()); }
    static QStringList titles();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    QString text(int row, int column) const;
    QList<TArchivedFile> files_;
    TArchiveNames names_;
    mutable QHash<int, TArchivedFileSummary> summaries_;
};

// The cells of one form of an exchange file as the entry window shows them: the line, the
// column, the line's name from the template (when the database gives it) and the value.
class TExchangeFormModel : public QAbstractTableModel {
    Q_OBJECT
public:
    TExchangeFormModel(const TExchangeForm& form, const TArchiveNames& names,
                       QObject* parent = nullptr);
    QStringList titles() const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    QString text(int row, int column) const;
    TExchangeForm form_;
    TArchiveNames names_;
    bool withNames_ = false;
};
