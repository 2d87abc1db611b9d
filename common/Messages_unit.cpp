#include "Messages_unit.h"

#include "Interaction.h"
#include "ProgramFolder.h"
#include "StatusBar.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QProgressBar>
#include <QRegularExpression>
#include <stdexcept>

namespace {

[[noreturn]] void ThrowLogError(const QString& fileName, const QString& reason) {
    throw std::runtime_error(
        QStringLiteral("Ошибка записи журнала %1: %2").arg(fileName, reason).toStdString());
}

} // namespace

void ShowApplicationError(const QString& text) {
    UserInteraction().showMessage(MainWindowWidget(), "Ошибка", text, Interaction::Icon::Error);
}

void ShowAndLog(const QString& text, const QString& logFileName, int flags, QWidget* owner) {
    QString fileName = logFileName;
    if (QFileInfo(fileName).fileName() == fileName) {
        fileName = ProgramPath(fileName);
    }
    if (flags & ShowFlag) {
        UserInteraction().showMessage(owner, QStringLiteral("Ошибка!"), text,
                                      Interaction::Icon::Error);
    }
    if (flags & LogFlag) {
        WriteLog(fileName, text, 500);
    }
}

void ShowAndLogFailure(const QString& text, int lineLimit, QWidget* owner) {
    ShowAndLog(text, QString(), ShowFlag, owner);
    WriteLog(ProgramPath(MainLogName), text, lineLimit);
}

int WriteLog(const QString& logFileName, const QString& text, int lineLimit) {
    if (lineLimit < 1) {
        return 0;
    }
    // A line break inside the text starts a further line of the file, so the trim and every
    // reader of the log count it as a line of its own.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\n|\r"));
    const QString stamp =
        QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    QByteArray bytes;
    for (const QString& line : (stamp + QStringLiteral(" -- ") + text).split(lineBreak)) {
        bytes += line.toUtf8() + "\r\n";
    }

    QFile file(logFileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        return 0;
    }
    const bool written = file.write(bytes) == bytes.size() && file.flush();
    file.close();
    if (!written) {
        return 0;
    }
    return TrimLog(logFileName, lineLimit);
}

int TrimLog(const QString& logFileName, int lineLimit) {
    const int limit = qMax(lineLimit, 0);
    QFile file(logFileName);
    if (!file.open(QIODevice::ReadOnly)) {
        ThrowLogError(logFileName, file.errorString());
    }
    const QByteArray content = file.readAll();
    file.close();

    // Lines end in LF or CR LF; a last line without an end still counts.
    QList<qsizetype> lineStarts;
    for (qsizetype start = 0; start < content.size();) {
        lineStarts.append(start);
        const qsizetype feed = content.indexOf('\n', start);
        start = feed < 0 ? content.size() : feed + 1;
    }
    const qsizetype count = lineStarts.size();
    if (count <= limit) {
        return int(count);
    }

    const QByteArray kept = limit == 0 ? QByteArray() : content.sliced(lineStarts[count - limit]);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        ThrowLogError(logFileName, file.errorString());
    }
    if (file.write(kept) != kept.size() || !file.flush()) {
        ThrowLogError(logFileName, file.errorString());
    }
    file.close();
    return limit;
}

QProgressBar* CreateStatusGauge(TStatusBar* bar, int panelIndex) {
    auto* gauge = new QProgressBar(bar);
    gauge->setTextVisible(false);
    gauge->setGeometry(bar->panelLeft(panelIndex), 2, bar->panelWidth(panelIndex) - 4,
                       bar->height() - 2);
    gauge->setMinimum(0);
    // The second panel takes all the room that the first one leaves, and the gauge fills it.
    bar->setPanelWidth(1, bar->width() - bar->panelWidth(0) - 2);
    gauge->resize(bar->panelWidth(1), gauge->height());
    gauge->show();
    return gauge;
}
