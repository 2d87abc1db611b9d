#include "ProgramFolder.h"

#include <QCoreApplication>

namespace {

QString& Folder() {
    static QString folder;
    return folder;
}

} // namespace

QString ProgramFolder() {
    if (Folder().isEmpty() && QCoreApplication::instance() != nullptr) {
        return QCoreApplication::applicationDirPath();
    }
    return Folder();
}

void SetProgramFolder(const QString& folder) {
    QString cleaned = folder;
    while (cleaned.size() > 1 && cleaned.endsWith(u'/')) {
        cleaned.chop(1);
    }
    Folder() = cleaned;
}

QString ProgramPath(const QString& name) {
    return ProgramFolder() + u'/' + name;
}

QString ExecutablePath() {
    return ProgramPath(QStringLiteral("tabelix"));
}

QString ExecutablePathWithExtension(const QString& extension) {
    return ExecutablePath() + extension;
}
