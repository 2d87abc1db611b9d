#pragma once

// A failure reported by the database engine or by the wrapper, and the code page of the
// texts that cross the connection.

#include <QByteArray>
#include <QString>
#include <stdexcept>

// The text is the engine's full message (all its lines), prefixed by nothing.
class IbError : public std::runtime_error {
public:
    IbError(const QString& text, int sqlCode = 0, long gdsCode = 0, bool conflict = false);
    QString text() const { return QString::fromStdString(what()); }
    int sqlCode() const { return sqlCode_; }
    long gdsCode() const { return gdsCode_; }
    // Another workstation holds or has changed what this one wanted to change: the engine
    // waited the transaction's lock time-out in vain, or found an update conflict. The text
    // then ends with BusyAdvice.
    bool conflict() const { return conflict_; }

private:
    int sqlCode_;
    long gdsCode_;
    bool conflict_;
};

// The line that ends the text of a conflict with another workstation.
inline constexpr const char* BusyAdvice =
    "Данные заняты другим рабочим местом. Повторите действие позже.";

// Texts cross the connection as Windows-1251 bytes and are Unicode on this side.
QByteArray ToWin1251(const QString& text);
QString FromWin1251(const QByteArray& bytes);
