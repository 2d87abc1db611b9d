#pragma once

// A file that cannot be opened, read or written: a failure of the file system, not of the
// database engine.

#include <QString>
#include <stdexcept>

class FileError : public std::runtime_error {
public:
    explicit FileError(const QString& text) : std::runtime_error(text.toStdString()) {}
    QString text() const { return QString::fromStdString(what()); }
};
