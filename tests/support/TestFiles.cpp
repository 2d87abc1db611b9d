/*
 * Makes the files that tests work on and reads results back as bytes or texts. The script writers
 * build on each other: WriteStandInArchiver composes a body, WriteExecutable puts the shell line
 * before it and sets the rights, and WriteFileBytes does the writing.
 */
#include "TestFiles.h"

#include <QFile>

QByteArray FileBytes(const QString& path, const QByteArray& missing) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : missing;
}

bool WriteFileBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    // Writes are buffered, so a full disk may show only at flush(), which is why its result counts
    // too.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size() && file.flush();
}

bool WriteExecutable(const QString& path, const QByteArray& body) {
    return WriteFileBytes(path, "#!/bin/sh\n" + body + (body.endsWith('\n') ? "" : "\n")) &&
           QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

bool WriteStandInArchiver(const QString& path, int exitCode) {
    QByteArray body = "printf '%s\\n' \"$@\" > \"$(dirname \"$0\")/args.txt\"\n";
    // e -inul -o+ -y <archive> <folder>/ unpacks the one file of an archive it made
    body += "if [ \"$1\" = e ] && [ $# -eq 6 ]; then\n";
    // The first line of the archive is the file's name and the rest its bytes. "$6" ends with a
    // slash, so the name can follow it directly. With another exit code nothing is unpacked.
    if (exitCode == 0) {
        body += "  name=$(head -n 1 \"$5\") && tail -n +2 \"$5\" > \"$6$name\" || exit 8\n";
    }
    body += "  exit " + QByteArray::number(exitCode) + "\nfi\n";
    body += "[ \"$1\" = a ] && [ \"$2\" = -ep1 ] && [ $# -eq 4 ] || exit 7\n";
    if (exitCode == 0) {
        // A file x.dbf with the bytes AB is packed as the line "x.dbf" followed by AB. A failed
        // write ends with 8, not with `exitCode`.
        body += "{ basename \"$4\"; cat \"$4\"; } > \"$3.rar\" || exit 8\n";
    }
    return WriteExecutable(path, body + "exit " + QByteArray::number(exitCode) + "\n");
}

void Write866Dbf(const QString& path, const QList<DbfTable::FieldDef>& fields,
                 const QList<QStringList>& records) {
    DbfTable table;
    table.setOemTranslate(true);
    table.create(path, fields);
    for (const QStringList& record : records) {
        table.append();
        for (int i = 0; i < fields.size(); ++i) {
            // value(i) gives an empty text past the end, so a record may be shorter than `fields`.
            table.setFieldValue(fields[i].name, record.value(i));
        }
        table.post();
    }
    table.close();
}

QString Guid(int n) {
    // Pads with zeros to 12 decimal digits: 7 ends in 000000000007.
    return QString("{00000000-0000-0000-0000-%1}").arg(n, 12, 10, QChar('0'));
}

QStringList ColumnTexts(const TDataSource* source, int column) {
    QStringList texts;
    for (int row = 0; row < source->rowCount(); ++row) {
        texts << source->text(row, column);
    }
    return texts;
}
