#include "IbServices.h"

#include "EngineAccess.h"
#include "EngineFileRoom.h"
#include "FileError.h"
#include "IbStatus.h"
#include "SafeFile_unit.h"

namespace {

// The length takes one byte here, so a longer value is cut to its first 255 bytes and the length
// stays in step with what follows.
void AddText(QByteArray& spb, char code, const QByteArray& value) {
    spb.append(code);
    spb.append(char(qMin<qsizetype>(value.size(), 255)));
    spb.append(value.left(255));
}

// The parameters of a service action carry two-byte lengths and four-byte numbers.
void AddLongText(QByteArray& spb, char code, const QByteArray& value) {
    // The low byte of the length goes first: 300 bytes (0x012C) are announced as 0x2C, 0x01. What
    // exceeds 65535 bytes is cut.
    const qsizetype size = qMin<qsizetype>(value.size(), 0xFFFF);
    spb.append(code);
    spb.append(char(size & 0xFF));
    spb.append(char((size >> 8) & 0xFF));
    spb.append(value.left(size));
}

// Four bytes, lowest first, whatever the machine's own order: 8192 (0x2000) becomes 00 20 00 00.
void AddNumber(QByteArray& spb, char code, unsigned value) {
    spb.append(code);
    for (int i = 0; i < 4; ++i) {
        spb.append(char((value >> (8 * i)) & 0xFF));
    }
}

// Tries UTF-8 first, because Windows-1251 accepts nearly any bytes and could not show a wrong
// guess. Russian text in Windows-1251, such as the bytes CF F0, is malformed UTF-8 and decodes
// with replacement characters, which selects the second reading.
QString OutputText(const QByteArray& bytes) {
    const QString text = QString::fromUtf8(bytes);
    return text.contains(QChar::ReplacementCharacter) ? FromWin1251(bytes) : text;
}

} // namespace

QString ServiceManagerName(const QString& server) {
    return server.isEmpty() ? QStringLiteral("service_mgr")
                            : server + QStringLiteral(":service_mgr");
}

// A name that begins with "/" is a local path even when a colon occurs later in it.
// "srv:/data/a.fdb" gives "srv"; a name without a colon gives the empty text.
QString ConnectionServer(const QString& connectionName) {
    if (connectionName.startsWith(u'/')) {
        return QString();
    }
    const qsizetype colon = connectionName.indexOf(u':');
    return colon < 0 ? QString() : connectionName.left(colon);
}

QString ConnectionFile(const QString& connectionName) {
    const QString server = ConnectionServer(connectionName);
    // The 1 skips the colon: for "srv:/data/a.fdb" the cut is at 3 + 1, which leaves
    // "/data/a.fdb".
    return server.isEmpty() ? connectionName : connectionName.mid(server.size() + 1);
}

IbServices::~IbServices() {
    detach();
}

void IbServices::attach() {
    if (active()) {
        return;
    }
    QByteArray spb;
    spb.append(char(isc_spb_version));
    spb.append(char(isc_spb_current_version));
    for (const QString& line : params) {
        const qsizetype eq = line.indexOf('=');
        const QString key = (eq < 0 ? line : line.left(eq)).trimmed().toLower();
        const QString value = eq < 0 ? QString() : line.mid(eq + 1);
        if (key == QLatin1String("user_name")) {
            AddText(spb, isc_spb_user_name, ToWin1251(value));
        } else if (key == QLatin1String("password")) {
            AddText(spb, isc_spb_password, ToWin1251(value));
        } else if (!key.isEmpty()) {
            throw IbError("Service::Connect",
                          QStringLiteral("Неизвестный параметр службы: %1").arg(line));
        }
    }
    const QByteArray name = ServiceManagerName(serverName).toLocal8Bit();
    if (serverName.isEmpty()) {
        if (const QString problem = EngineFileRoomProblem(); !problem.isEmpty()) {
            throw IbError("Service::Connect", problem);
        }
    }
    UseSharedEngine();
    ISC_STATUS_ARRAY status;
    isc_svc_handle handle = 0;
    {
        KeepTerminationSignals keep; // the engine inside may start here
        isc_service_attach(status, ushort(name.size()), name.constData(), &handle,
                           ushort(spb.size()), spb.constData());
    }
    if (ib::Failed(status)) {
        throw ib::Error("Service::Connect", status,
                        EngineAccessText(ib::StatusText(status), status[1]));
    }
    handle_ = handle;
}

// Ends the reading of one action, closing the backup file if a restore had one. The handle stays,
// so another action can be started on the same attachment.
void IbServices::endService() {
    eof_ = true;
    input_.reset();
    wanted_ = 0;
}

void IbServices::detach() {
    endService();
    if (!active()) {
        return;
    }
    ISC_STATUS_ARRAY status;
    // The status is not looked at: this also runs from the destructor, where an exception must not
    // escape.
    isc_service_detach(status, &handle_);
    handle_ = 0;
}

void IbServices::start(const QByteArray& request) {
    if (!active()) {
        throw IbError("Service::Start", QStringLiteral("Служба не подключена"));
    }
    ISC_STATUS_ARRAY status;
    isc_service_start(status, &handle_, nullptr, ushort(request.size()), request.constData());
    if (ib::Failed(status)) {
        endService();
        ib::Raise("Service::Start", status);
    }
    eof_ = false;
}

void IbServices::startBackup(const QString& database, const QString& backupFile) {
    QByteArray request;
    request.append(char(isc_action_svc_backup));
    AddLongText(request, isc_spb_dbname, QFile::encodeName(database));
    AddLongText(request, isc_spb_bkp_file, QFile::encodeName(backupFile));
    if (verbose) {
        request.append(char(isc_spb_verbose));
    }
    AddNumber(request, isc_spb_options, options);
    start(request);
}

void IbServices::startRestore(const QString& backupFile, const QString& database, int pageSize,
                              int pageBuffers) {
    // Only a plain file: a pipe under the backup's name would hold the restore for ever.
    auto input = std::make_unique<QFile>(backupFile);
    QString reason;
    if (!OpenRegularFile(*input, QIODevice::ReadOnly, &reason)) {
        throw FileError(
            QStringLiteral("Не удалось открыть резервную копию %1: %2").arg(backupFile, reason));
    }
    inputName_ = backupFile;
    QByteArray request;
    request.append(char(isc_action_svc_restore));
    AddLongText(request, isc_spb_bkp_file, QByteArrayLiteral("stdin"));
    AddLongText(request, isc_spb_dbname, QFile::encodeName(database));
    AddNumber(request, isc_spb_res_buffers, unsigned(pageBuffers));
    AddNumber(request, isc_spb_res_page_size, unsigned(pageSize));
    AddNumber(request, isc_spb_options, options);
    if (verbose) {
        request.append(char(isc_spb_verbose));
    }
    start(request);
    input_ = std::move(input);
}

// The part of the backup the service asked for, as a send item; an empty one at the end of
// the file, which the service takes for the end of the backup.
QByteArray IbServices::nextInput() {
    QByteArray data(int(qMin<qint64>(wanted_, 0x7FFF)), Qt::Uninitialized);
    const qint64 got = input_->read(data.data(), data.size());
    if (got < 0) {
        const QString text = QStringLiteral("Не удалось прочитать резервную копию %1: %2")
                                 .arg(inputName_, input_->errorString());
        endService();
        throw FileError(text);
    }
    data.truncate(int(got));
    wanted_ = 0;
    QByteArray items;
    AddLongText(items, isc_info_svc_line, data);
    items.append(char(isc_info_end));
    return items;
}

bool IbServices::nextLine(QString& line) {
    line.clear();
    if (eof_ || !active()) {
        eof_ = true;
        return false;
    }
    const char lineOnly[] = {isc_info_svc_line};
    const char lineAndInput[] = {isc_info_svc_stdin, isc_info_svc_line};
    char buffer[2048];
    for (;;) {
        const QByteArray send = wanted_ > 0 ? nextInput() : QByteArray();
        const char* request = input_ ? lineAndInput : lineOnly;
        const ushort requestSize = input_ ? sizeof lineAndInput : sizeof lineOnly;
        ISC_STATUS_ARRAY status;
        isc_service_query(status, &handle_, nullptr, ushort(send.size()),
                          send.isEmpty() ? nullptr : send.constData(), requestSize, request,
                          sizeof buffer, buffer);
        if (ib::Failed(status)) {
            endService();
            ib::Raise("Service::NextLine", status);
        }
        bool notReady = false;
        bool gotLine = false;
        QByteArray text;
        for (int at = 0; at < int(sizeof buffer);) {
            const char item = buffer[at];
            if (item == isc_info_end || item == isc_info_truncated) {
                break;
            }
            if (item == isc_info_data_not_ready) {
                notReady = true;
                ++at;
            } else if (item == isc_info_svc_line && at + 3 <= int(sizeof buffer)) {
                const int length = int(isc_vax_integer(buffer + at + 1, 2));
                if (at + 3 + length > int(sizeof buffer)) {
                    break;
                }
                gotLine = true;
                text = QByteArray(buffer + at + 3, length);
                at += 3 + length;
            } else if (item == isc_info_svc_stdin && at + 5 <= int(sizeof buffer)) {
                wanted_ = isc_vax_integer(buffer + at + 1, 4);
                at += 5;
            } else {
                endService();
                throw IbError("Service::NextLine", QStringLiteral("Неожиданный ответ службы"));
            }
        }
        if (!gotLine) {
            endService();
            throw IbError("Service::NextLine", QStringLiteral("Неожиданный ответ службы"));
        }
        if (!text.isEmpty()) {
            line = OutputText(text);
            return true;
        }
        // No line: the service wants more of the backup, has nothing to say yet, or has ended.
        if (wanted_ > 0 || notReady) {
            continue;
        }
        endService();
        return false;
    }
}
