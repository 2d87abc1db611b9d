#pragma once

// What the load benchmarks share: their plain C loop (the DBF file mapped into memory with its
// header read by hand, 866 to 1251 through a table of 256 bytes), the digest of the rows a way
// stored, the rounds of two ways and the verdict of a place, and the running of each place in
// a process of its own.

#include "DirectInsert.h"
#include "IBFunctions_unit.h"
#include "IbDatabase.h"
#include "IbQuery.h"
#include "IbTransaction.h"
#include "Interaction.h"
#include "StatusBar.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMainWindow>
#include <QProcess>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QStringList>
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// 866 to 1251 through 256 bytes, made before any loop is timed.
inline std::array<char, 256> OemToAnsi() {
    std::array<char, 256> table{};
    QStringDecoder oem("IBM866");
    for (int b = 0; b < 256; ++b) {
        const char byte = char(b);
        const QString one = oem.decode(QByteArrayView(&byte, 1));
        QStringEncoder ansi("windows-1251");
        const QByteArray encoded = ansi.encode(one);
        table[size_t(b)] = encoded.size() == 1 && !ansi.hasError() ? encoded[0] : '?';
    }
    return table;
}

struct MappedField {
    char type;
    int offset;
    int width;
};

// A DBF file mapped for reading, for as long as the object lives.
class MappedDbf {
public:
    explicit MappedDbf(const QString& path) {
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
        struct stat info {};
        if (fd < 0 || fstat(fd, &info) != 0) {
            if (fd >= 0) {
                ::close(fd);
            }
            return;
        }
        size_ = size_t(info.st_size);
        void* mapped = mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
        ::close(fd);
        if (mapped == MAP_FAILED || size_ < 32) {
            return;
        }
        file_ = static_cast<const unsigned char*>(mapped);
        records_ = int(file_[4] | file_[5] << 8 | file_[6] << 16 | file_[7] << 24);
        headerLength_ = file_[8] | file_[9] << 8;
        recordLength_ = file_[10] | file_[11] << 8;
    }
    ~MappedDbf() {
        if (file_) {
            munmap(const_cast<unsigned char*>(file_), size_);
        }
    }
    MappedDbf(const MappedDbf&) = delete;
    MappedDbf& operator=(const MappedDbf&) = delete;

    bool mapped() const { return file_ != nullptr; }
    int records() const { return records_; }
    // The field named `name` (of up to 11 letters): its type, offset in the record and width;
    // type 'C' and width 0 when the file has none.
    MappedField field(const char* name) const {
        int offset = 1;
        for (int at = 32; at < headerLength_ - 1 && file_[at] != 0x0D; at += 32) {
            if (std::strncmp(reinterpret_cast<const char*>(file_ + at), name, 11) == 0) {
                return {char(file_[at + 11]), offset, file_[at + 16]};
            }
            offset += file_[at + 16];
        }
        return {'C', 0, 0};
    }
    const char* record(int index) const {
        return reinterpret_cast<const char*>(file_) + headerLength_ +
               size_t(index) * size_t(recordLength_);
    }

private:
    const unsigned char* file_ = nullptr;
    size_t size_ = 0;
    int records_ = 0;
    int headerLength_ = 0;
    int recordLength_ = 0;
};

// The plain C loop of a load: the file mapped, `before` ("delete from <table>") and the
// prepared `insert` with a "?" marker for each of `fields` in one transaction, and for each
// record `bind(insert, i, field, bytes, buffer, isNull)` points parameter i at the value of
// field i (`bytes` its place in the record, `buffer` 256 bytes of room, reused from record to
// record). Gives records a second, 0 when it failed.
template <class Bind>
double PlainLoop(IbDatabase& database, const QString& path, const QList<const char*>& fields,
                 const QByteArray& insert, const char* before, Bind bind) {
    QElapsedTimer timer;
    timer.start();
    const MappedDbf file(path);
    if (!file.mapped()) {
        return 0;
    }
    const int total = file.records();
    const int count = int(fields.size());
    std::vector<MappedField> mapped;
    for (const char* name : fields) {
        mapped.push_back(file.field(name));
    }
    int records = 0;
    {
        DirectInsert statement(database, insert, count, before);
        if (!statement.prepared()) {
            return 0;
        }
        std::vector<char> values(size_t(count) * 256);
        std::vector<short> nulls(size_t(count), 0);
        for (int record = 0; record < total; ++record) {
            const char* bytes = file.record(record);
            for (int i = 0; i < count; ++i) {
                const MappedField& f = mapped[size_t(i)];
                bind(statement, i, f, bytes + f.offset, values.data() + size_t(i) * 256,
                     nulls[size_t(i)]);
            }
            if (!statement.execute()) {
                break;
            }
            ++records;
        }
    }
    return records == total ? records / (timer.nsecsElapsed() / 1e9) : 0;
}

inline double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Where a place of a benchmark keeps its files: /dev/shm for "shm" where it exists, the
// temporary folder otherwise.
inline QString FolderOf(const QString& where) {
    return where == "shm" && QDir("/dev/shm").exists() ? QString("/dev/shm") : QDir::tempPath();
}

// A child process of this program; its output goes on to ours, or into `output`. Gives its
// exit code.
inline int RunChild(const QStringList& arguments, QByteArray* output = nullptr) {
    QProcess child;
    child.setProcessChannelMode(output ? QProcess::ForwardedErrorChannel
                                       : QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(), arguments);
    if (!child.waitForFinished(-1)) {
        return 1;
    }
    if (output) {
        *output = child.readAllStandardOutput();
    }
    return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : 1;
}

// The rounds of two ways, each way once a round, the first one first in even rounds and
// second in odd ones, so that neither always runs on what the other left.
inline void AlternateRounds(int rounds, const std::function<void()>& first,
                            const std::function<void()>& second) {
    for (int round = 0; round < rounds; ++round) {
        for (int turn = 0; turn < 2; ++turn) {
            ((round + turn) % 2 == 0 ? first : second)();
        }
    }
}

// The rows of `table`, counted and digested over `columns`, so that two ways are seen to
// store the same rows: "count/digest", "?" when the query failed.
inline QString RowsDigest(IbDatabase& database, const QString& table, const QStringList& columns) {
    QStringList parts;
    for (const QString& column : columns) {
        parts << QString("coalesce(cast(%1 as varchar(300)), '~')").arg(column);
    }
    IbQuery query;
    if (!OpenQuery(database, query,
                   "select count(*), sum(mod(hash(" + parts.join(" || '|' || ") +
                       "), 1000000007)) from " + table)) {
        return "?";
    }
    const QString digest = query.field(0).asString() + "/" + query.field(1).asString();
    query.close();
    database.defaultTransaction()->commit();
    return digest;
}

// What the rounds of one way gave: its rates and the digest of the rows it stored last.
struct WayRounds {
    std::vector<double> rates;
    QString rows;
};

// The line of one place: the medians of both ways with their spread, the ratio way / loop
// against `least`, and whether both stored the same `records` rows. Gives whether the place
// met its target.
inline bool ReportPlace(const QString& where, const char* name, const WayRounds& way,
                        const WayRounds& loop, double least, int records) {
    const auto [wayLeast, wayMost] = std::minmax_element(way.rates.begin(), way.rates.end());
    const auto [loopLeast, loopMost] = std::minmax_element(loop.rates.begin(), loop.rates.end());
    const double w = Median(way.rates);
    const double c = Median(loop.rates);
    const double ratio = c > 0 ? w / c : 0;
    const bool sameRows =
        way.rows == loop.rows && way.rows.startsWith(QString::number(records) + "/");
    const bool met = ratio >= least && sameRows;
    std::printf("%-5s plain C loop %7.0f records/s (%.0f to %.0f), %s %7.0f records/s (%.0f to "
                "%.0f), ratio %.2f (target %.1f or above), rows %s: %s\n",
                qPrintable(where), c, *loopLeast, *loopMost, name, w, *wayLeast, *wayMost, ratio,
                least, sameRows ? "the same" : qPrintable("differ " + way.rows + " " + loop.rows),
                met ? "met" : "NOT MET");
    return met;
}

// A main window whose status bar has the two panels of the program's main window, shown and
// made the program's main window.
inline TStatusBar* ShowStatusWindow(QMainWindow& window) {
    window.resize(870, 640);
    auto* bar = new TStatusBar(&window);
    bar->addPanel(50);
    bar->addPanel(50);
    window.setCentralWidget(bar);
    window.show();
    SetMainWindowWidget(&window);
    return bar;
}
