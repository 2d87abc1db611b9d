#pragma once

#include <QRegularExpression>
#include <QString>
#include <cerrno>
#include <clocale>
#include <cstring>

// The system's reasons in Russian while the object lives, as a Russian desktop gives them
// (ru_RU.UTF-8): strerror and every text built on it come in that locale's language and
// encoding. available() is false where the locale is not installed.
class RussianMessages {
public:
    RussianMessages() {
        const char* previous = std::setlocale(LC_MESSAGES, nullptr);
        previous_ = previous ? previous : "C";
        available_ = std::setlocale(LC_MESSAGES, "ru_RU.UTF-8") != nullptr;
    }
    ~RussianMessages() { std::setlocale(LC_MESSAGES, previous_.constData()); }
    RussianMessages(const RussianMessages&) = delete;
    RussianMessages& operator=(const RussianMessages&) = delete;

    bool available() const { return available_; }
    // The system's own words for an error number, as the program must show them.
    static QString reason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

private:
    QByteArray previous_;
    bool available_ = false;
};

// UTF-8 Russian read as Windows-1251: every Cyrillic letter becomes "Р" or "С" followed by a
// character of the code page's upper half ("РЅ", "Рµ", "С‚").
inline bool HasMojibake(const QString& text) {
    static const QRegularExpression mojibake(
        QStringLiteral("[РС][\\x{0080}-\\x{00BF}\\x{0402}-\\x{040F}\\x{0452}-\\x{045F}"
                       "\\x{0490}\\x{0491}\\x{2013}-\\x{203A}\\x{20AC}\\x{2116}\\x{2122}]"));
    return text.contains(mojibake);
}
