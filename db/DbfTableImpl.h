#pragma once

// The state of a DBF table and its parts, shared by the table's sources: the header and its
// checks (DbfHeader.cpp), the reading (DbfReader.cpp), the writing (DbfWriter.cpp) and the
// values' text forms (DbfCodec.cpp).

#include "DbfTable.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QHash>
#include <QList>
#include <QString>
#include <shapefil.h>

namespace dbf {

// The index of a name that more than one field of the file has.
constexpr int SharedName = -1;

struct Field {
    QString name;
    char type;
    int width;
    int decimals;
    int offset; // in the record, after the deletion flag
};

} // namespace dbf

struct DbfTable::Impl {
    QString folder;
    QString tableName;
    bool oem = false;

    DBFHandle handle = nullptr;
    QString openPath;
    bool writable = false;
    int recordLength = 0;
    QList<dbf::Field> fields;
    QHash<QString, int> byName; // upper-case name -> index in fields; SharedName if shared
    int count = 0;              // physical records
    int current = 0;            // 0-based physical record; count at the end
    QByteArray record;          // the bytes of the current record
    bool appending = false;

    QString path() const;
    QString fileText() const;
    // The first failure of a write or flush to the open file so far (0: none).
    int writeError() const;
    [[noreturn]] void fail(const QString& text) const;
    void requireActive() const;
    const dbf::Field& field(const QString& name) const;
    void takeFields();
    // Reads physical record `from` or the first live record after it.
    void seekLive(int from);
    void refreshRecord();
    void setModifiedToday();
    DBFHandle openHandle(const char* access);
    // A table opened for reading is opened again for update when records are added to it.
    void makeWritable();
    void resetState();
    static bool endsWithMark(QFile& f, qint64 size);
    // The checks of a file that shapelib leaves to its callers (a text file or a cut-off
    // copy would otherwise be read as garbage); gives the record length.
    int checkFile(const QString& file) const;
    QByteArray encode(const dbf::Field& f, const QString& value) const;
    QString decode(const char* bytes, int length) const;
    // A value that breaks its field's type as a box shows it: each control character by its
    // code, as it would not show.
    QString shownValue(QByteArrayView bytes) const;
    [[noreturn]] void notOfType(const dbf::Field& f, QByteArrayView bytes,
                                const QString& what) const;
    [[noreturn]] void unreadableType(const dbf::Field& f) const;
    const dbf::Field& fieldAt(int index) const;
    int windows1251(const dbf::Field& f, char* out, bool& replaced) const;
    [[noreturn]] void badValue(const dbf::Field& f, const QString& value,
                               const QString& what) const;
    // A number as the field holds it: right-aligned, with the field's decimals. Formatted
    // here rather than by shapelib, whose printf follows the process locale (Qt takes it
    // from the environment) and would write a decimal comma under a Russian locale.
    QByteArray numberBytes(const dbf::Field& f, const QString& value) const;
    QByteArray dateBytes(const dbf::Field& f, const QString& value) const;
    // shapelib copies the bytes as they are (cut to the field, filled with blanks): every
    // check of the value is made before.
    int writeDirectly(int field, const QByteArray& bytes);
    void checkWrite(int result, const dbf::Field& f) const;
    void write(const dbf::Field& f, const QString& value);
};
