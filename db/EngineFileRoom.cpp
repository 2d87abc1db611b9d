#include "EngineFileRoom.h"

#include <cerrno>
#include <cstring>

QString EngineFileRoomProblem() {
    rlimit limit{};
    if (getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
        limit.rlim_cur >= EngineSharedFileBytes) {
        return QString();
    }
    return QStringLiteral("размер файла ограничен %1 байт (ulimit -f), а ядру базы данных нужны "
                          "файлы блокировок по %2 байт: %3. Снимите ограничение (ulimit -f "
                          "unlimited) или сделайте его не меньше %2 байт и запустите программу "
                          "снова.")
        .arg(qulonglong(limit.rlim_cur))
        .arg(qulonglong(EngineSharedFileBytes))
        .arg(QString::fromLocal8Bit(std::strerror(EFBIG)));
}
