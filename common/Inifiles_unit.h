#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// Single values of an INI settings file. A name without a folder part denotes the file of
// that name in the program folder. Section and key names match without regard to case.
// Every call opens the file, does its one read or write and closes it again. A line that is
// not valid UTF-8 is read as Windows-1251 (a file from a Windows workstation); a write keeps
// the bytes of every line it does not touch.
QString IniReadString(const QString& fileName, const QString& section, const QString& key,
                      const QString& defaultValue);
int IniReadInteger(const QString& fileName, const QString& section, const QString& key,
                   int defaultValue);
// Writing creates the file when missing and leaves it readable and writable by its owner
// only (it carries the database password). The new text replaces the file only when it is
// completely written; a link is followed and stays. A file that cannot be written raises
// std::runtime_error with the file's name and the system's reason, and stays as it was.
void IniWriteString(const QString& fileName, const QString& section, const QString& key,
                    const QString& value);
void IniWriteInteger(const QString& fileName, const QString& section, const QString& key,
                     int value);

// One read of a settings file: every value as IniReadString finds it, nothing when the file,
// its section or the key is missing. A later change of the file is not seen.
class TIniValues {
public:
    static TIniValues Read(const QString& fileName);
    std::optional<QString> value(const QString& section, const QString& key) const;

private:
    QStringList lines_;
};

// Several values written with one write of the file, in their order, each as IniWriteString
// writes it: either all of them are stored or, when the write fails, none.
struct IniValue {
    QString section;
    QString key;
    QString value;
};
void IniWriteValues(const QString& fileName, const QList<IniValue>& values);

// The settings file of the system.
inline constexpr const char* SettingsFileName = "tabelix.ini";
