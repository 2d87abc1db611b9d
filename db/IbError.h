#pragma once

// A failure reported by the database engine or by the wrapper, and the code page of the
// texts that cross the connection.

#include <QByteArray>
#include <QList>
#include <QString>
#include <stdexcept>

// A failure of the database engine, or one the wrapper finds before it reaches the engine,
// named by the operation it came from ("Transaction::Commit", "Statement::Prepare").
// The text is the engine's full message (all its lines), prefixed by nothing: what the
// program shows and logs is the text alone.
class IbError : public std::runtime_error {
public:
    // A failure of `operation` that the wrapper itself finds.
    IbError(const QString& operation, const QString& text);
    // A failure whose operation is not named.
    explicit IbError(const QString& text);
    // What the engine reported in its status vector: the first of its codes names the failure,
    // and every code of the vector is kept.
    IbError(const QString& operation, const QString& text, int sqlCode, const QList<long>& gdsCodes,
            bool conflict);

    QString operation() const { return operation_; }
    QString text() const { return QString::fromStdString(what()); }
    // "Transaction::Commit: " + the text; the text alone when the call is not named.
    QString loggedText() const;
    int sqlCode() const { return sqlCode_; }
    long gdsCode() const { return gdsCodes_.value(0); } // 0 when the engine gave none
    bool hasGdsCode(long code) const { return gdsCodes_.contains(code); }
    // Another workstation holds or has changed what this one wanted to change: the engine
    // waited the transaction's lock time-out in vain, or found an update conflict. The text
    // then ends with BusyAdvice.
    bool conflict() const { return conflict_; }
    // A primary or unique key constraint, or a unique index, refused a value that is stored
    // already.
    bool duplicateKey() const;

private:
    QString operation_;
    int sqlCode_ = 0;
    QList<long> gdsCodes_;
    bool conflict_ = false;
};

// The line that ends the text of a conflict with another workstation.
inline constexpr const char* BusyAdvice =
    "Данные заняты другим рабочим местом. Повторите действие позже.";

// Texts cross the connection as Windows-1251 bytes and are Unicode on this side.
QByteArray ToWin1251(const QString& text);
QString FromWin1251(const QByteArray& bytes);

// A text of the engine or of the system: the engine gives its messages, and the system's
// reasons within them, in the encoding of the locale it runs under (UTF-8 under
// ru_RU.UTF-8), with the values of the connection in Windows-1251. UTF-8 where the bytes
// are valid UTF-8, otherwise Windows-1251, otherwise Latin-1.
QString EngineText(const QByteArray& bytes);
