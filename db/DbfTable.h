#pragma once

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <stdexcept>

// A failure of a DBF file: it cannot be opened or created, lacks a named field, a value
// does not fit its field. The text names the file and what is wrong.
class DbfError : public std::runtime_error {
public:
    explicit DbfError(const QString& text) : std::runtime_error(text.toStdString()) {}
    QString text() const { return QString::fromStdString(what()); }
};

// A dBase table file (the data module's ATable1), over shapelib's DBF functions.
//
// Reading gives every value as its text form: a logical field "True"/"False" (empty when
// unset), a date "dd.MM.yyyy" (empty when blank, zero or impossible), an empty field the
// empty text, a number as written in the file. Only the dBase III types C, N, F, D and L are
// decoded: reading a field of any other type (binary numbers, memo block numbers, ...)
// throws DbfError, as does reading by a name that two fields of the file share. Character data is
// taken as code page 866 when OEM translation is on, as Windows-1251 when it is off; the blanks
// that fill a character field are dropped, leading blanks are kept. Records marked deleted are
// passed over by first() and next(); recNo() counts them all the same, and at the end it stays at
// the record count.
//
// Writing: create() makes a new dBase III file (replacing one of that name), marked with
// the code page that OEM translation gives at that moment; then append(), setFieldValue()
// for the fields, post() for every record. A table opened with open() takes appended
// records too. post() puts the record and the record count into the file; close() and the
// destructor complete it. Values are given in their text form: numbers with a decimal point
// or comma (more decimals than the field holds are rounded), dates "dd.MM.yyyy", logicals
// "True"/"False", the empty text for an empty field. A value that does not fit its field,
// or a character that the code page lacks, throws DbfError and leaves the field as it was.
class DbfTable {
public:
    struct FieldDef {
        QString name; // up to 10 characters
        char type;    // 'C', 'N', 'L', 'D' to create; as the file has it when read
        int width;    // ignored for 'L' (1) and 'D' (8)
        int decimals; // 'N' only
    };

    // Whether the reader gives the values of a field of this dBase type letter.
    static bool decodesType(char type);

    DbfTable();
    ~DbfTable();
    DbfTable(const DbfTable&) = delete;
    DbfTable& operator=(const DbfTable&) = delete;

    // The folder and the file name (as the data module's component has them); or the whole
    // path at once.
    void setDatabaseName(const QString& folder);
    void setTableName(const QString& fileName);
    QString path() const;

    // Throws DbfError; positions on the first record. A file whose header does not account
    // for its size (record count, header length, record length; only the end-of-file mark
    // may follow the records) is refused as damaged ("Файл ... поврежден: ...").
    void open();
    void open(const QString& path);
    // Closes a table that was written, making sure that all of it reached the disk: throws
    // DbfError with the system's reason when any write, the flush, the sync or the close
    // failed. close() closes without asking.
    void finish();
    void close();
    bool active() const;

    void setOemTranslate(bool on);
    bool oemTranslate() const;

    void first();
    void next();
    bool eof() const;
    int recCount() const; // physical number of records, deleted ones included
    int recNo() const;    // 1-based physical number of the current record

    QStringList fieldNames() const;
    QList<FieldDef> fields() const;                   // in the order of the file
    bool hasField(const QString& name) const;         // names match without regard to case
    char fieldType(const QString& name) const;        // the dBase type letter; throws DbfError
    QString fieldAsString(const QString& name) const; // throws DbfError
    qint64 fieldAsInteger(const QString& name) const; // empty or not a number gives 0
    // A code: the empty text gives 0, a whole number its value; any other text, or a value
    // checkedValue refuses, throws DbfError naming the field and the text, rather than passing
    // for a code 0.
    qint64 fieldAsCode(const QString& name) const;

    // Checked reading by position, for loads that must not take a damaged value for another
    // one. The position is found once by name (throws DbfError as fieldAsString does).
    //   C: the text as fieldAsString reads it;
    //   N, F: digits, with at most one sign in front and one decimal point; the spaces around
    //     them are padding, nothing else is ("****", "*12" or zero bytes are refused);
    //   D: "dd.MM.yyyy" of a day of the calendar written YYYYMMDD; spaces or "00000000": empty;
    //   L: "True", "False"; "?" or a space: empty.
    // A value that is none of these throws DbfError "в поле NAME записано «text», а не ..."
    // (a control character shown by its code, "U+0000").
    int fieldIndex(const QString& name) const;
    QString checkedValue(int index) const;
    // The same value in Windows-1251, written to `out` with room for valueRoom(index) bytes;
    // gives its length (0: empty). A character of a C field that Windows-1251 lacks is written
    // as "?" and sets `replaced`.
    int windows1251Value(int index, char* out, bool& replaced) const;
    int valueRoom(int index) const;
    // A whole number: digits with an optional sign, and a fraction of zeros at most ("12.00").
    static std::optional<qint64> wholeNumber(QByteArrayView text);

    // Writing.
    void create(const QString& path, const QList<FieldDef>& fields); // throws DbfError
    void append();
    // Stores a value given in its text form (as read back by fieldAsString); a value that
    // does not fit its field throws DbfError.
    void setFieldValue(const QString& name, const QString& value);
    void post();

private:
    struct Impl;
    Impl* d;
};
