#include "DbfTable.h"

#include "DbfCodec.h"
#include "DbfFile.h"
#include "DbfTableImpl.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>

using namespace dbf;

QString DbfTable::Impl::path() const {
    if (folder.isEmpty()) {
        return tableName;
    }
    return QDir(folder).filePath(tableName);
}

QString DbfTable::Impl::fileText() const {
    return QDir::toNativeSeparators(openPath);
}

int DbfTable::Impl::writeError() const {
    return handle && handle->fp ? Tracked(handle->fp)->error : 0;
}

void DbfTable::Impl::fail(const QString& text) const {
    throw DbfError(text);
}

void DbfTable::Impl::requireActive() const {
    if (!handle) {
        fail(QStringLiteral("Таблица DBF %1 не открыта.").arg(QDir::toNativeSeparators(path())));
    }
}

const Field& DbfTable::Impl::field(const QString& name) const {
    requireActive();
    auto it = byName.constFind(name);
    if (it == byName.constEnd()) {
        it = byName.constFind(name.toUpper());
    }
    if (it == byName.constEnd()) {
        fail(QStringLiteral("В файле %1 нет поля %2.").arg(fileText(), name));
    }
    if (*it == SharedName) {
        fail(QStringLiteral("В файле %1 несколько полей с именем %2.").arg(fileText(), name));
    }
    return fields.at(*it);
}

DBFHandle DbfTable::Impl::openHandle(const char* access) {
    ExactPathHooks hooks(openPath);
    return DBFOpenLL(QFile::encodeName(openPath).constData(), access, hooks.get());
}

void DbfTable::Impl::resetState() {
    handle = nullptr;
    openPath.clear();
    writable = false;
    recordLength = 0;
    fields.clear();
    byName.clear();
    count = 0;
    current = 0;
    record.clear();
    appending = false;
}

const Field& DbfTable::Impl::fieldAt(int index) const {
    requireActive();
    if (index < 0 || index >= fields.size()) {
        fail(QStringLiteral("В файле %1 нет поля номер %2.").arg(fileText()).arg(index + 1));
    }
    return fields.at(index);
}

DbfTable::DbfTable() : d(new Impl) {}

// close() lets write errors pass, as a destructor must not throw. Whoever has written to the table
// learns of them by calling finish() first.
DbfTable::~DbfTable() {
    close();
    delete d;
}

void DbfTable::setDatabaseName(const QString& folder) {
    d->folder = folder;
}

void DbfTable::setTableName(const QString& fileName) {
    d->tableName = fileName;
}

QString DbfTable::path() const {
    return d->path();
}

void DbfTable::open() {
    close();
    const QString file = d->path();
    if (file.isEmpty()) {
        throw DbfError(QStringLiteral("Не задано имя файла DBF."));
    }
    const int recordLength = d->checkFile(file);
    // Set only after the checks, so that a file they refuse leaves the table closed, and before
    // openHandle, which reads it.
    d->openPath = file;
    d->handle = d->openHandle("rb");
    if (!d->handle) {
        // errno is read at once, before another call can change it.
        const QString reason = FailureReason(errno);
        d->resetState();
        throw DbfError(QStringLiteral("Не удалось открыть файл %1 как таблицу dBase: %2.")
                           .arg(QDir::toNativeSeparators(file), reason));
    }
    d->recordLength = recordLength;
    d->count = DBFGetRecordCount(d->handle);
    d->takeFields();
    first();
}

void DbfTable::open(const QString& path) {
    // With the folder empty, path() gives the table name as it stands, so the full path is not
    // joined to a folder set earlier. A later open() without arguments opens the same file again.
    d->folder.clear();
    d->tableName = path;
    open();
}

void DbfTable::close() {
    if (!d->handle) {
        return;
    }
    DBFClose(d->handle);
    d->resetState();
}

void DbfTable::finish() {
    if (!d->handle) {
        return;
    }
    const QString shown = d->fileText();
    const int earlier = d->writeError();
    LastCloseError() = 0;
    DBFClose(d->handle);
    d->resetState();
    const int error = earlier != 0 ? earlier : LastCloseError();
    if (error != 0) {
        throw DbfError(QStringLiteral("Не удалось записать файл %1: %2.")
                           .arg(shown, QString::fromLocal8Bit(std::strerror(error))));
    }
}

bool DbfTable::active() const {
    return d->handle != nullptr;
}

void DbfTable::setOemTranslate(bool on) {
    d->oem = on;
}

bool DbfTable::oemTranslate() const {
    return d->oem;
}

// This list has to agree with the types handled in fieldAsString and in Impl::windows1251; a type
// added here alone would be announced as readable and then raise an error.
bool DbfTable::decodesType(char type) {
    switch (type) {
    case 'C':
    case 'N':
    case 'F':
    case 'D':
    case 'L':
        return true;
    default:
        return false;
    }
}

QList<DbfTable::FieldDef> DbfTable::fields() const {
    QList<FieldDef> list;
    for (const Field& f : d->fields) {
        list.append({f.name, f.type, f.width, f.decimals});
    }
    return list;
}

QStringList DbfTable::fieldNames() const {
    QStringList names;
    for (const Field& f : d->fields) {
        names.append(f.name);
    }
    return names;
}

bool DbfTable::hasField(const QString& name) const {
    // A name that several fields share counts as present too, although reading it by name raises
    // an error.
    return d->byName.contains(name) || d->byName.contains(name.toUpper());
}

char DbfTable::fieldType(const QString& name) const {
    return d->field(name).type;
}
