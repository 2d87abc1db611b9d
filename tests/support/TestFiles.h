#pragma once

#include "DataSource_unit.h"
#include "DbfTable.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The bytes of a file; `missing` when it cannot be read.
QByteArray FileBytes(const QString& path, const QByteArray& missing = QByteArray());
// Writes `bytes` as the whole file, making or replacing it; false when it cannot.
bool WriteFileBytes(const QString& path, const QByteArray& bytes);
// A shell script that runs `body`, executable by its owner: a stand-in for a program the
// system starts. False when it cannot be written.
bool WriteExecutable(const QString& path, const QByteArray& body);
// The stand-in archiver: writes its arguments to "args.txt" beside itself and, when it
// succeeds, the archive "<3rd argument>.rar" holding the bare name and the bytes of the file
// of the 4th argument, for "a -ep1 <archive> <file>"; "e -inul -o+ -y <archive> <folder>/"
// unpacks such an archive into the folder; refuses (exit code 7) other arguments; ends with
// `exitCode`.
bool WriteStandInArchiver(const QString& path, int exitCode);

// A DBF file in code page 866, as the fund sends its files, with the given fields and
// records (the values in the text forms the table takes, in the order of the fields;
// missing ones empty).
void Write866Dbf(const QString& path, const QList<DbfTable::FieldDef>& fields,
                 const QList<QStringList>& records);

// The GUID the tests give the stored form number `n`.
QString Guid(int n);

// The texts of one column of a grid's rows, from the first row to the last.
QStringList ColumnTexts(const TDataSource* source, int column);
