/*
 * Unpacks a DBF file in the constructor, from its bytes read whole into memory: the header numbers
 * first, then the field descriptors, then the records. A check that fails leaves a text in
 * `problem` and returns, so `valid` turns true only after the last record. The listing methods
 * format what the constructor stored and do not look at `valid` themselves.
 */
#include "DbfFileReader.h"

#include <QByteArray>
#include <QFile>
#include <QStringDecoder>

namespace {

// Folds from the highest byte down, so the byte at `at` ends up lowest: the bytes 02 01 with n = 2
// give 0x0102 = 258.
quint32 LittleEndian(const QByteArray& b, int at, int n) {
    quint32 v = 0;
    for (int i = n - 1; i >= 0; --i) {
        v = (v << 8) | uchar(b.at(at + i));
    }
    return v;
}

} // namespace

DbfFile::DbfFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        problem = "cannot open " + path;
        return;
    }
    const QByteArray b = file.readAll();
    if (b.size() < 33) {
        problem = "shorter than a header";
        return;
    }
    version = uchar(b.at(0));
    languageDriver = uchar(b.at(29));
    const int count = int(LittleEndian(b, 4, 4));
    const int headerLength = int(LittleEndian(b, 8, 2));
    const int recordLength = int(LittleEndian(b, 10, 2));
    // The 1 stands for the deletion mark in front of the fields of a record: widths 5 and 3 need a
    // record length of 9.
    int sum = 1;
    int at = 32;
    for (; at + 32 <= headerLength && b.at(at) != '\x0D'; at += 32) {
        const QByteArray name = b.mid(at, 11);
        fields.append({QString::fromLatin1(name.left(name.indexOf('\0'))), b.at(at + 11),
                       uchar(b.at(at + 16)), uchar(b.at(at + 17))});
        sum += uchar(b.at(at + 16));
    }
    if (at >= b.size() || b.at(at) != '\x0D' || sum != recordLength) {
        problem = "bad field descriptors";
        return;
    }
    // The qint64 operand widens the product, which could overflow an int. Bytes after the last
    // record are accepted.
    if (b.size() < headerLength + qint64(count) * recordLength) {
        problem = "fewer bytes than records";
        return;
    }
    QStringDecoder decode("windows-1251");
    for (int r = 0; r < count; ++r) {
        const int start = headerLength + r * recordLength;
        deleted << (b.at(start) == '*');
        QStringList values;
        int offset = start + 1;
        for (const Field& f : fields) {
            QString text = decode.decode(b.mid(offset, f.width));
            // Character texts keep their leading blanks: "  ab  " becomes "  ab" here, but "ab" in
            // a field of another type.
            if (f.type == 'C') {
                while (text.endsWith(u' ')) {
                    text.chop(1);
                }
            } else {
                text = text.trimmed();
            }
            values << text;
            offset += f.width;
        }
        records << values;
    }
    valid = true;
}

QStringList DbfFile::cells() const {
    QStringList list;
    for (const QStringList& r : records) {
        // Needs at least seven fields in every record, since the fifth to the seventh are read
        // without a check.
        list << r[4] + " " + r[5] + " " + r[6];
    }
    return list;
}

QStringList DbfFile::fieldTexts() const {
    QStringList list;
    for (const Field& field : fields) {
        list << QString("%1 %2 %3 %4")
                    .arg(field.name)
                    .arg(QChar(field.type))
                    .arg(field.width)
                    .arg(field.decimals);
    }
    return list;
}
