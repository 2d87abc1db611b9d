#include "Interaction.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QUrl>

namespace {

Interaction* Installed = nullptr;
QPointer<QWidget> MainWindow;

QMessageBox::Icon BoxIcon(Interaction::Icon icon) {
    switch (icon) {
    case Interaction::Icon::Information:
        return QMessageBox::Information;
    case Interaction::Icon::Warning:
        return QMessageBox::Warning;
    case Interaction::Icon::Error:
        return QMessageBox::Critical;
    case Interaction::Icon::Question:
        return QMessageBox::Question;
    case Interaction::Icon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButton BoxButton(Interaction::Button button) {
    switch (button) {
    case Interaction::Button::Ok:
        return QMessageBox::Ok;
    case Interaction::Button::Cancel:
        return QMessageBox::Cancel;
    case Interaction::Button::Yes:
        return QMessageBox::Yes;
    case Interaction::Button::No:
        return QMessageBox::No;
    }
    return QMessageBox::NoButton;
}

} // namespace

Interaction& UserInteraction() {
    static DesktopInteraction desktop;
    return Installed != nullptr ? *Installed : desktop;
}

void SetUserInteraction(Interaction* interaction) {
    Installed = interaction;
}

void DesktopInteraction::showMessage(QWidget* owner, const QString& caption, const QString& text,
                                     Icon icon) {
    QMessageBox box(BoxIcon(icon), caption, text, QMessageBox::Ok, owner);
    box.exec();
}

Interaction::Button DesktopInteraction::ask(QWidget* owner, const QString& caption,
                                            const QString& text, Icon icon,
                                            const QList<Button>& buttons) {
    QMessageBox box(BoxIcon(icon), caption, text, QMessageBox::NoButton, owner);
    for (Button button : buttons) {
        box.addButton(BoxButton(button));
    }
    const int pressed = box.exec();
    for (Button button : buttons) {
        if (pressed == BoxButton(button)) {
            return button;
        }
    }
    // Closing the box without a button counts as its way out.
    if (buttons.contains(Button::Cancel)) {
        return Button::Cancel;
    }
    if (buttons.contains(Button::No)) {
        return Button::No;
    }
    return buttons.isEmpty() ? Button::Ok : buttons.last();
}

QString DesktopInteraction::openFileName(QWidget* owner, const QString& caption,
                                         const QString& folder, const QString& filter) {
    // The descriptions name their patterns as the person knows them ("Файлы dBase (*.dbf)");
    // the patterns that do the matching may say more ("*.[dD][bB][fF]").
    return QFileDialog::getOpenFileName(owner, caption, folder, QtFileFilter(filter), nullptr,
                                        QFileDialog::HideNameFilterDetails);
}

QString DesktopInteraction::existingFolder(QWidget* owner, const QString& caption,
                                           const QString& folder) {
    return QFileDialog::getExistingDirectory(owner, caption, folder);
}

int DesktopInteraction::execModal(QDialog* dialog) {
    return dialog->exec();
}

Interaction::RunResult DesktopInteraction::runProgram(const QString& program,
                                                      const QStringList& arguments, bool wait) {
    RunResult result;
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    // The program gets no input from us and writes where we write, so that neither a read
    // from its input nor a full output pipe can hold it up.
    process.setStandardInputFile(QProcess::nullDevice());
    if (!wait) {
        result.started = process.startDetached();
        if (!result.started) {
            result.startError = process.errorString();
        }
        return result;
    }
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start();
    if (!process.waitForStarted(-1)) {
        result.startError = process.errorString();
        return result;
    }
    result.started = true;
    // The windows repaint while it runs; what the person types meanwhile waits for its end.
    while (process.state() != QProcess::NotRunning && !process.waitForFinished(100)) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    // A program killed by a signal has no exit code of its own; it counts as a failure.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return result;
}

bool DesktopInteraction::openUrl(const QString& address) {
    return QDesktopServices::openUrl(QUrl(address));
}

QString QtFileFilter(const QString& filter) {
    if (filter.isEmpty()) {
        return QString();
    }
    const QStringList pieces = filter.split(u'|');
    QStringList filters;
    for (qsizetype i = 0; i < pieces.size(); i += 2) {
        const QString description = pieces[i];
        const QString patternText = i + 1 < pieces.size() ? pieces[i + 1] : description;
        QStringList patterns;
        for (const QString& pattern : patternText.split(u';', Qt::SkipEmptyParts)) {
            const QString trimmed = pattern.trimmed();
            patterns.append(trimmed == QStringLiteral("*.*") ? QStringLiteral("*") : trimmed);
        }
        filters.append(description + QStringLiteral(" (") + patterns.join(u' ') + u')');
    }
    return filters.join(QStringLiteral(";;"));
}

QWidget* MainWindowWidget() {
    return MainWindow.data();
}

void SetMainWindowWidget(QWidget* window) {
    MainWindow = window;
}
