#include "Package_unit.h"

#include "ProgramProcess.h"
#include "SafeFile_unit.h"
#include "Spreadsheet_unit.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

PackageParts ReadPackage(const QString& path) {
    int error = 0;
    // Only a plain file: a pipe under a template's name would hold the program.
    QString reason;
    const int descriptor = OpenRegularFile(path, O_RDONLY, &reason);
    zip_t* archive = descriptor < 0 ? nullptr : zip_fdopen(descriptor, 0, &error);
    if (archive == nullptr) {
        if (descriptor >= 0) {
            close(descriptor);
        }
        throw ESpreadsheetError((descriptor < 0
                                     ? QString("Не удается открыть шаблон %1: %2").arg(path, reason)
                                     : QString("Не удается открыть шаблон %1").arg(path))
                                    .toStdString());
    }
    PackageParts parts;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        zip_file_t* file =
            zip_stat_index(archive, i, 0, &stat) == 0 ? zip_fopen_index(archive, i, 0) : nullptr;
        if (file == nullptr) {
            zip_discard(archive);
            throw ESpreadsheetError(
                QString("Не удается прочитать шаблон %1").arg(path).toStdString());
        }
        std::string data(stat.size, '\0');
        const zip_int64_t read = zip_fread(file, data.data(), stat.size);
        zip_fclose(file);
        if (read != static_cast<zip_int64_t>(stat.size)) {
            zip_discard(archive);
            throw ESpreadsheetError(
                QString("Не удается прочитать шаблон %1").arg(path).toStdString());
        }
        parts.emplace_back(stat.name, std::move(data));
    }
    zip_discard(archive);
    return parts;
}

namespace {

QString ZipReason(zip_error_t* error) {
    return QString::fromLocal8Bit(zip_error_strerror(error));
}

// The package made in memory: libzip writes nothing to the disk, so no file but the
// program's own temporary one ever stands beside the workbook.
std::string PackageBytes(const QString& path, const PackageParts& parts) {
    const auto failed = [&](zip_error_t* error) {
        return ESpreadsheetError(
            QString("Не удается записать файл %1 : %2").arg(path, ZipReason(error)).toStdString());
    };
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_t* archive = buffer ? zip_open_from_source(buffer, ZIP_TRUNCATE, &error) : nullptr;
    if (archive == nullptr) {
        zip_source_free(buffer);
        const ESpreadsheetError failure = failed(&error);
        zip_error_fini(&error);
        throw failure;
    }
    zip_source_keep(buffer); // the bytes are read from it after the close
    for (const auto& [name, data] : parts) {
        zip_source_t* source = zip_source_buffer(archive, data.data(), data.size(), 0);
        const zip_int64_t index =
            source == nullptr
                ? -1
                : zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        if (index < 0) {
            zip_source_free(source); // still ours: it was not added
        }
        if (index < 0 || (name == "mimetype" &&
                          zip_set_file_compression(archive, index, ZIP_CM_STORE, 0) != 0)) {
            const ESpreadsheetError failure = failed(zip_get_error(archive));
            zip_discard(archive);
            zip_source_free(buffer);
            throw failure;
        }
    }
    // The package is made here, at its close.
    if (zip_close(archive) != 0) {
        const ESpreadsheetError failure = failed(zip_get_error(archive));
        zip_discard(archive);
        zip_source_free(buffer);
        throw failure;
    }
    std::string bytes;
    zip_stat_t stat;
    if (zip_source_stat(buffer, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE) != 0 &&
        zip_source_open(buffer) == 0) {
        bytes.resize(stat.size);
        const zip_int64_t read = zip_source_read(buffer, bytes.data(), stat.size);
        zip_source_close(buffer);
        if (read == zip_int64_t(stat.size)) {
            zip_source_free(buffer);
            return bytes;
        }
    }
    const ESpreadsheetError failure = failed(zip_source_error(buffer));
    zip_source_free(buffer);
    throw failure;
}

} // namespace

// The workbook goes to the disk as every file the program writes: under a temporary name of
// its own, synced, and renamed over an earlier file only when it is complete.
void WritePackage(const QString& path, const PackageParts& parts) {
    const std::string bytes = PackageBytes(path, parts);
    TSafeFile file(path);
    const auto failed = [&] {
        return ESpreadsheetError(
            QString("Не удается записать файл %1 : %2").arg(path, file.reason()).toStdString());
    };
    if (!file.create()) {
        throw failed();
    }
    // Readable as a file the user makes is: by whoever the creation mask lets.
    if (fchmod(file.handle(), 0666 & ~CreationMask()) != 0) {
        const QString reason = SystemErrorText(errno);
        throw ESpreadsheetError(
            QString("Не удается записать файл %1 : %2").arg(path, reason).toStdString());
    }
    if (!file.write(QByteArrayView(bytes.data(), qsizetype(bytes.size()))) || !file.commit()) {
        throw failed();
    }
}
