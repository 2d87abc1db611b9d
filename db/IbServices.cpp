#include "IbServices.h"

#include "EngineAccess.h"
#include "IbStatus.h"

#include <QFile>
#include <fcntl.h>
#include <unistd.h>

namespace {

void AddText(QByteArray& spb, char code, const QByteArray& value) {
    spb.append(code);
    spb.append(char(qMin<qsizetype>(value.size(), 255)));
    spb.append(value.left(255));
}

// The parameters of a service action carry two-byte lengths and four-byte numbers.
void AddLongText(QByteArray& spb, char code, const QByteArray& value) {
    const qsizetype size = qMin<qsizetype>(value.size(), 0xFFFF);
    spb.append(code);
    spb.append(char(size & 0xFF));
    spb.append(char((size >> 8) & 0xFF));
    spb.append(value.left(size));
}

void AddNumber(QByteArray& spb, char code, unsigned value) {
    spb.append(code);
    for (int i = 0; i < 4; ++i) {
        spb.append(char((value >> (8 * i)) & 0xFF));
    }
}

QString OutputText(const QByteArray& bytes) {
    const QString text = QString::fromUtf8(bytes);
    return text.contains(QChar::ReplacementCharacter) ? FromWin1251(bytes) : text;
}

} // namespace

QString ServiceManagerName(const QString& server) {
    return server.isEmpty() ? QStringLiteral("service_mgr")
                            : server + QStringLiteral(":service_mgr");
}

QString ConnectionServer(const QString& connectionName) {
    if (connectionName.startsWith(u'/')) {
        return QString();
    }
    const qsizetype colon = connectionName.indexOf(u':');
    return colon < 0 ? QString() : connectionName.left(colon);
}

QString ConnectionFile(const QString& connectionName) {
    const QString server = ConnectionServer(connectionName);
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
            throw IbError(QStringLiteral("Неизвестный параметр службы: %1").arg(line));
        }
    }
    const QByteArray name = ServiceManagerName(serverName).toLocal8Bit();
    ISC_STATUS_ARRAY status;
    isc_svc_handle handle = 0;
    {
        KeepTerminationSignals keep; // the engine inside may start here
        isc_service_attach(status, ushort(name.size()), name.constData(), &handle,
                           ushort(spb.size()), spb.constData());
    }
    if (ib::Failed(status)) {
        throw IbError(EngineAccessText(ib::StatusText(status), status[1]), isc_sqlcode(status),
                      status[1]);
    }
    handle_ = handle;
}

void IbServices::endService() {
    eof_ = true;
    if (savedInput_ >= 0) {
        dup2(savedInput_, STDIN_FILENO);
        close(savedInput_);
        savedInput_ = -1;
    }
}

void IbServices::detach() {
    endService();
    if (!active()) {
        return;
    }
    ISC_STATUS_ARRAY status;
    isc_service_detach(status, &handle_);
    handle_ = 0;
}

void IbServices::start(const QByteArray& request) {
    if (!active()) {
        throw IbError(QStringLiteral("Служба не подключена"));
    }
    // The engine inside the program asks for the next volume of a cut backup on the
    // program's own input and waits there, a terminal's for ever: it gets none, and the
    // restore ends.
    if (serverName.isEmpty() && savedInput_ < 0) {
        const int none = open("/dev/null", O_RDONLY);
        if (none > STDIN_FILENO) { // else the program had no input, and this is it now
            savedInput_ = dup(STDIN_FILENO);
            if (savedInput_ >= 0) {
                dup2(none, STDIN_FILENO);
            }
            close(none);
        }
    }
    ISC_STATUS_ARRAY status;
    isc_service_start(status, &handle_, nullptr, ushort(request.size()), request.constData());
    if (ib::Failed(status)) {
        endService();
        ib::Raise(status);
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
    QByteArray request;
    request.append(char(isc_action_svc_restore));
    AddLongText(request, isc_spb_bkp_file, QFile::encodeName(backupFile));
    AddLongText(request, isc_spb_dbname, QFile::encodeName(database));
    AddNumber(request, isc_spb_res_buffers, unsigned(pageBuffers));
    AddNumber(request, isc_spb_res_page_size, unsigned(pageSize));
    AddNumber(request, isc_spb_options, options);
    if (verbose) {
        request.append(char(isc_spb_verbose));
    }
    start(request);
}

bool IbServices::nextLine(QString& line) {
    line.clear();
    if (eof_ || !active()) {
        eof_ = true;
        return false;
    }
    const char request[] = {isc_info_svc_line};
    char buffer[2048];
    for (;;) {
        ISC_STATUS_ARRAY status;
        isc_service_query(status, &handle_, nullptr, 0, nullptr, sizeof request, request,
                          sizeof buffer, buffer);
        if (ib::Failed(status)) {
            endService();
            ib::Raise(status);
        }
        if (buffer[0] != isc_info_svc_line) {
            endService();
            throw IbError(QStringLiteral("Неожиданный ответ службы"));
        }
        const int length = int(isc_vax_integer(buffer + 1, 2));
        const char after = length + 3 < int(sizeof buffer) ? buffer[3 + length] : isc_info_end;
        if (length == 0) {
            // No line: either the service has ended, or it has nothing to say yet.
            if (after == isc_info_data_not_ready) {
                continue;
            }
            endService();
            return false;
        }
        line = OutputText(QByteArray(buffer + 3, length));
        return true;
    }
}
