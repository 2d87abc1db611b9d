#include "RecoverSample.h"

#include "RecoverSampleText.h"
#include "SafeFile_unit.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <cerrno>
#include <sys/stat.h>

namespace {

// SHA-256 of the samples that earlier versions wrote. A file with one of these is the
// program's own and is replaced; any other is somebody's work and is kept.
constexpr const char* EarlierSamples[] = {
    // 2026: it mended the damaged database itself with gfix -mend
    "1af8aecd062e0794cd85ace06ef3df643b1d783322ea9891fe5e1cb643e6daed",
    // 2026: it read a server's database through the server
    "8e8a7ffefe25fc3c29307c1f725e38add7cf81f7487ae5e002d881386611f3e6",
    // 1.0.0.1: it left new.gdb beside itself, whatever the program's folder
    "dc942039de01f5da612f63a95efe0688a8c5099f6c9d1ffae338554011f63eba",
};

QByteArray Sha256(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

} // namespace

QByteArray RecoverSampleText() {
    return QByteArray(RecoverSampleSource);
}

RecoverSampleResult BringRecoverSampleUpToDate(const QString& programFolder, QString* reason) {
    const QString path = QDir(programFolder).filePath("recover.sh");
    const QByteArray sample = RecoverSampleText();
    RecoverSampleResult result = RecoverSampleResult::Written;
    QFile present(path);
    QString why;
    if (OpenRegularFile(present, QIODevice::ReadOnly, &why, false)) {
        const QByteArray content = present.readAll();
        present.close();
        if (content == sample) {
            return RecoverSampleResult::Current;
        }
        const QByteArray hash = Sha256(content);
        bool earlier = false;
        for (const char* known : EarlierSamples) {
            earlier = earlier || hash == known;
        }
        if (!earlier) {
            return RecoverSampleResult::Kept;
        }
        result = RecoverSampleResult::Updated;
    } else if (errno == EINVAL) {
        // A pipe put under the name would hold the program for ever; a link could lead the
        // sample's write anywhere.
        if (reason) {
            *reason = why;
        }
        return RecoverSampleResult::Refused;
    } else if (errno != ENOENT) {
        return RecoverSampleResult::Kept;
    }
    // Written whole or not at all: a sample cut short would run half a repair. The group
    // reads and runs it; only its owner changes it.
    TSafeFile file(path);
    if (!file.create() || fchmod(file.handle(), 0750) != 0 || !file.write(sample) ||
        !file.commit()) {
        return RecoverSampleResult::Failed;
    }
    return result;
}
