#include "DbfTable.h"

#include "DbfCodec.h"
#include "DbfFile.h"
#include "DbfTableImpl.h"
#include "SafeFile_unit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace dbf;

namespace {

constexpr int FileHeaderSize = 32;
constexpr int FieldDescriptorSize = 32;
constexpr char HeaderTerminator = 0x0D;
constexpr char EndOfFileMark = 0x1A;

} // namespace

void DbfTable::Impl::takeFields() {
    fields.clear();
    byName.clear();
    const int n = DBFGetFieldCount(handle);
    int offset = 1;
    for (int i = 0; i < n; ++i) {
        char name[XBASE_FLDNAME_LEN_READ + 1] = {};
        int width = 0;
        int decimals = 0;
        DBFGetFieldInfo(handle, i, name, &width, &decimals);
        Field f{QString::fromLatin1(name).trimmed(), DBFGetNativeFieldType(handle, i), width,
                decimals, offset};
        offset += width;
        const QString key = f.name.toUpper();
        byName.insert(key, byName.contains(key) ? SharedName : int(fields.size()));
        fields.append(f);
    }
}

bool DbfTable::Impl::endsWithMark(QFile& f, qint64 size) {
    char last = 0;
    return f.seek(size - 1) && f.getChar(&last) && last == EndOfFileMark;
}

int DbfTable::Impl::checkFile(const QString& file) const {
    const QString shown = QDir::toNativeSeparators(file);
    QFile f(file);
    if (!f.exists()) {
        fail(QStringLiteral("Файл %1 не найден.").arg(shown));
    }
    if (QFileInfo(file).isDir()) {
        fail(QStringLiteral("%1 — папка, а не файл таблицы dBase.").arg(shown));
    }
    QString reason;
    if (!OpenRegularFile(f, QIODevice::ReadOnly, &reason)) {
        fail(QStringLiteral("Не удалось открыть файл %1: %2.").arg(shown, reason));
    }
    const auto notTable = [&](const QString& reason) {
        fail(QStringLiteral("Файл %1 не является таблицей dBase: %2.").arg(shown, reason));
    };
    const qint64 size = f.size();
    const QByteArray head = f.read(FileHeaderSize);
    if (head.size() < FileHeaderSize) {
        notTable(QStringLiteral("файл короче заголовка"));
    }
    const uchar version = uchar(head.at(0));
    const int level = version & 0x07;
    if (!(level == 3 || level == 4 || level == 5 || (version >= 0x30 && version <= 0x32))) {
        notTable(QStringLiteral("неизвестная версия формата"));
    }
    const quint32 records = LittleEndian(head.constData() + 4, 4);
    const int headerLength = int(LittleEndian(head.constData() + 8, 2));
    const int length = int(LittleEndian(head.constData() + 10, 2));
    if (headerLength < FileHeaderSize + FieldDescriptorSize + 1 || length < 2) {
        notTable(QStringLiteral("неверная длина заголовка или записи"));
    }
    if (size < headerLength) {
        notTable(QStringLiteral("файл короче своего заголовка"));
    }
    const QByteArray descriptors = f.read(headerLength - FileHeaderSize);
    int widths = 0;
    int at = 0;
    for (; at < descriptors.size() && descriptors.at(at) != HeaderTerminator;
         at += FieldDescriptorSize) {
        if (at + FieldDescriptorSize > descriptors.size()) {
            notTable(QStringLiteral("описание полей оборвано"));
        }
        const char type = descriptors.at(at + 11);
        if (!(type >= 'A' && type <= 'Z') && type != '@' && type != '+') {
            notTable(QStringLiteral("неизвестный тип поля"));
        }
        widths += uchar(descriptors.at(at + 16));
    }
    if (at >= descriptors.size()) {
        notTable(QStringLiteral("нет конца описания полей"));
    }
    if (at == 0) {
        notTable(QStringLiteral("нет ни одного поля"));
    }
    if (widths + 1 > length) {
        notTable(QStringLiteral("поля длиннее записи"));
    }
    if (widths + 1 != length) {
        fail(QStringLiteral("Файл %1 поврежден: длина записи по заголовку %2 байт, а поля "
                            "занимают %3.")
                 .arg(shown)
                 .arg(length)
                 .arg(widths + 1));
    }
    const qint64 data = size - headerLength;
    const qint64 present = data / length;
    if (present < qint64(records)) {
        fail(QStringLiteral("Файл %1 поврежден: записей по заголовку %2, а данных хватает "
                            "только на %3.")
                 .arg(shown, QString::number(records), QString::number(present)));
    }
    // After the records only the end-of-file mark may follow: more is data the header
    // does not count, which a reader trusting the header would pass over.
    const qint64 beyond = data - qint64(records) * length;
    if (beyond > 1 || (beyond == 1 && !endsWithMark(f, size))) {
        fail(QStringLiteral("Файл %1 поврежден: по заголовку в нем %2 записей по %3 байт "
                            "после заголовка в %4 байт, а длина файла %5 байт.")
                 .arg(shown, QString::number(records))
                 .arg(length)
                 .arg(headerLength)
                 .arg(size));
    }
    return length;
}
