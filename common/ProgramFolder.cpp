#include "ProgramFolder.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <cstring>

namespace {

QString& Folder() {
    static QString folder;
    return folder;
}

QString& Executables() {
    static QString folder;
    return folder;
}

QString& Site() {
    static QString folder = QStringLiteral("/etc/opt/tabelix");
    return folder;
}

QString WithoutTrailingSlashes(const QString& folder) {
    QString cleaned = folder;
    // The size test keeps the root folder: "/" stays "/", while "/data//" becomes "/data".
    while (cleaned.size() > 1 && cleaned.endsWith(u'/')) {
        cleaned.chop(1);
    }
    return cleaned;
}

} // namespace

QString ProgramFolder() {
    if (Folder().isEmpty() && QCoreApplication::instance() != nullptr) {
        return QCoreApplication::applicationDirPath();
    }
    return Folder();
}

void SetProgramFolder(const QString& folder) {
    Folder() = WithoutTrailingSlashes(folder);
}

QString TakeDataFolderOption(int& argc, char** argv) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--data-folder") != 0) {
            continue;
        }
        const QString folder = QFileInfo(QString::fromLocal8Bit(argv[i + 1])).absoluteFilePath();
        // The shift also moves the null that ends argv. With argc 4 and the option at 1, argv[1]
        // takes argv[3] and argv[2] takes the null of argv[4], which leaves argc at 2.
        for (int j = i; j + 2 <= argc; ++j) {
            argv[j] = argv[j + 2];
        }
        argc -= 2;
        return folder;
    }
    return QString();
}

QString ProgramPath(const QString& name) {
    return ProgramFolder() + u'/' + name;
}

QString ExecutableFolder() {
    return Executables().isEmpty() ? ProgramFolder() : Executables();
}

void SetExecutableFolder(const QString& folder) {
    Executables() = WithoutTrailingSlashes(folder);
}

QString ExecutablePath() {
    return ProgramPath(QStringLiteral("tabelix"));
}

QString ExecutablePathWithExtension(const QString& extension) {
    return ExecutablePath() + extension;
}

QString SiteFolder() {
    return Site();
}

void SetSiteFolder(const QString& folder) {
    Site() = WithoutTrailingSlashes(folder);
}

QString SitePath(const QString& name) {
    return SiteFolder() + u'/' + name;
}
