#include "IbError.h"

#include "IbStatus.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <QStringList>

IbError::IbError(const QString& text, int sqlCode, long gdsCode)
    : std::runtime_error(text.toStdString()), sqlCode_(sqlCode), gdsCode_(gdsCode) {}

QByteArray ToWin1251(const QString& text) {
    QStringEncoder encoder("windows-1251", QStringConverter::Flag::Default);
    return encoder.encode(text);
}

QString FromWin1251(const QByteArray& bytes) {
    QStringDecoder decoder("windows-1251");
    return decoder.decode(bytes);
}

namespace ib {

QString StatusText(const ISC_STATUS* status) {
    QStringList lines;
    char buffer[1024];
    const ISC_STATUS* vector = status;
    while (fb_interpret(buffer, sizeof buffer, &vector) > 0) {
        lines << FromWin1251(QByteArray(buffer));
    }
    return lines.join('\n');
}

bool Failed(const ISC_STATUS* status) {
    return status[0] == 1 && status[1] != 0;
}

void Raise(const ISC_STATUS* status) {
    throw IbError(StatusText(status), isc_sqlcode(status), status[1]);
}

void Check(const ISC_STATUS* status) {
    if (Failed(status)) {
        Raise(status);
    }
}

} // namespace ib
