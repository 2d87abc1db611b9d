#include "DbfTable.h"

#include "Clock_unit.h"
#include "DbfCodec.h"
#include "DbfFile.h"
#include "DbfTableImpl.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <cerrno>
#include <cstring>

using namespace dbf;

namespace {

// dBase language driver marks of the two code pages the fund's files come in.
constexpr const char* LdidOem = "LDID/38";   // DOS Russian, 866
constexpr const char* LdidAnsi = "LDID/201"; // Windows Russian, 1251

} // namespace

void DbfTable::Impl::setModifiedToday() {
    const QDate today = Today();
    DBFSetLastModifiedDate(handle, today.year() - 1900, today.month(), today.day());
}

void DbfTable::Impl::makeWritable() {
    if (writable) {
        return;
    }
    DBFClose(handle);
    handle = openHandle("rb+");
    if (!handle) {
        const QString text = QStringLiteral("Не удалось открыть файл %1 для записи: %2.")
                                 .arg(fileText(), FailureReason(errno));
        handle = openHandle("rb"); // the table stays open for reading
        if (!handle) {
            resetState();
        }
        fail(text);
    }
    writable = true;
    setModifiedToday();
}

int DbfTable::Impl::writeDirectly(int field, const QByteArray& bytes) {
    return DBFWriteAttributeDirectly(handle, current, field, const_cast<char*>(bytes.constData()));
}

void DbfTable::Impl::checkWrite(int result, const Field& f) const {
    if (!result) {
        fail(QStringLiteral("Не удалось записать поле %1 в файл %2: %3.")
                 .arg(f.name, fileText(), FailureReason(0)));
    }
}

void DbfTable::Impl::write(const Field& f, const QString& value) {
    const int index = int(&f - fields.constData());
    LastLibraryError().clear();
    switch (f.type) {
    case 'N':
    case 'F':
        checkWrite(writeDirectly(index, numberBytes(f, value)), f);
        break;
    case 'D':
        checkWrite(writeDirectly(index, dateBytes(f, value)), f);
        break;
    case 'L': {
        const QString text = value.trimmed();
        if (text.isEmpty()) {
            checkWrite(DBFWriteNULLAttribute(handle, current, index), f);
        } else if (text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) {
            checkWrite(DBFWriteLogicalAttribute(handle, current, index, 'T'), f);
        } else if (text.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) {
            checkWrite(DBFWriteLogicalAttribute(handle, current, index, 'F'), f);
        } else {
            badValue(f, value, QStringLiteral("должно быть True, False или пустым"));
        }
        break;
    }
    case 'C': {
        const QByteArray bytes = encode(f, value);
        if (bytes.size() > f.width) {
            badValue(f, value, QStringLiteral("длиннее поля (%1 символов)").arg(f.width));
        }
        checkWrite(DBFWriteStringAttribute(handle, current, index, bytes.constData()), f);
        break;
    }
    default:
        fail(QStringLiteral("Поле %1 файла %2 имеет тип %3, запись в который не "
                            "поддерживается.")
                 .arg(f.name, fileText(), QChar::fromLatin1(f.type)));
    }
    refreshRecord();
}

void DbfTable::create(const QString& path, const QList<FieldDef>& fields) {
    close();
    d->folder.clear();
    d->tableName = path;
    const QString shown = QDir::toNativeSeparators(path);
    if (path.isEmpty()) {
        throw DbfError(QStringLiteral("Не задано имя файла DBF."));
    }
    if (fields.isEmpty()) {
        throw DbfError(QStringLiteral("Для файла %1 не задано ни одного поля.").arg(shown));
    }
    QStringList names;
    for (const FieldDef& f : fields) {
        const auto badField = [&](const QString& what) {
            throw DbfError(
                QStringLiteral("Неверное описание поля %1 файла %2: %3.").arg(f.name, shown, what));
        };
        static const QRegularExpression validName(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]{0,9}$"));
        if (!validName.match(f.name).hasMatch()) {
            badField(QStringLiteral("имя должно состоять из латинских букв, цифр и _, не "
                                    "длиннее 10 символов"));
        }
        if (names.contains(f.name, Qt::CaseInsensitive)) {
            badField(QStringLiteral("имя уже занято другим полем"));
        }
        names << f.name;
        switch (f.type) {
        case 'C':
            if (f.width < 1 || f.width > XBASE_FLD_MAX_WIDTH) {
                badField(QStringLiteral("ширина символьного поля от 1 до 255"));
            }
            break;
        case 'N':
            if (f.width < 1 || f.width > 20 || f.decimals < 0 ||
                (f.decimals > 0 && f.decimals > f.width - 2)) {
                badField(QStringLiteral("неверная ширина или число знаков после точки"));
            }
            break;
        case 'L':
        case 'D':
            break;
        default:
            badField(QStringLiteral("тип должен быть C, N, L или D"));
        }
    }
    if (QFile::exists(path) && !QFile::remove(path)) {
        throw DbfError(QStringLiteral("Не удалось заменить файл %1.").arg(shown));
    }

    d->openPath = path;
    {
        ExactPathHooks hooks(path);
        d->handle = DBFCreateLL(QFile::encodeName(path).constData(), d->oem ? LdidOem : LdidAnsi,
                                hooks.get());
    }
    if (!d->handle) {
        const QString reason = FailureReason(errno);
        d->resetState();
        throw DbfError(QStringLiteral("Не удалось создать файл %1: %2.").arg(shown, reason));
    }
    d->writable = true;
    for (const FieldDef& f : fields) {
        const int width = f.type == 'L' ? 1 : f.type == 'D' ? 8 : f.width;
        const int decimals = f.type == 'N' ? f.decimals : 0;
        if (DBFAddNativeFieldType(d->handle, f.name.toLatin1().constData(), f.type, width,
                                  decimals) < 0) {
            const QString reason = FailureReason(0);
            DBFClose(d->handle);
            d->resetState();
            QFile::remove(path);
            throw DbfError(QStringLiteral("Не удалось добавить поле %1 в файл %2: %3.")
                               .arg(f.name, shown, reason));
        }
    }
    d->setModifiedToday();
    DBFUpdateHeader(d->handle); // the header is on disk even if no record follows
    d->count = 0;
    d->takeFields();
    d->recordLength = 1;
    for (const Field& f : d->fields) {
        d->recordLength += f.width;
    }
    d->seekLive(0);
}

void DbfTable::append() {
    d->requireActive();
    d->makeWritable();
    const int index = DBFGetRecordCount(d->handle);
    // Writing to the record after the last one starts a new record filled with blanks, so
    // every field that is not set stays empty.
    LastLibraryError().clear();
    d->current = index;
    if (!d->writeDirectly(0, QByteArray())) {
        throw DbfError(QStringLiteral("Не удалось добавить запись в файл %1: %2.")
                           .arg(d->fileText(), FailureReason(0)));
    }
    d->count = DBFGetRecordCount(d->handle);
    d->refreshRecord();
    d->appending = true;
}

void DbfTable::setFieldValue(const QString& name, const QString& value) {
    const Field& f = d->field(name);
    if (!d->appending) {
        throw DbfError(QStringLiteral("Поле %1 файла %2 задается без добавленной записи.")
                           .arg(f.name, d->fileText()));
    }
    d->write(f, value);
}

void DbfTable::post() {
    d->requireActive();
    if (!d->appending) {
        throw DbfError(
            QStringLiteral("В файле %1 нет добавленной записи для сохранения.").arg(d->fileText()));
    }
    d->appending = false;
    // The record and the record count reach the file now, so that a file whose writing
    // stops halfway holds every record posted before.
    LastLibraryError().clear();
    DBFUpdateHeader(d->handle);
    const int error = d->writeError();
    if (!LastLibraryError().isEmpty() || error != 0) {
        throw DbfError(QStringLiteral("Не удалось сохранить запись в файле %1: %2.")
                           .arg(d->fileText(), LastLibraryError().isEmpty()
                                                   ? QString::fromLocal8Bit(std::strerror(error))
                                                   : LastLibraryError()));
    }
}
