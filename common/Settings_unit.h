#pragma once

#include "Inifiles_unit.h"

#include <QString>
#include <array>
#include <bitset>

// The keys of the settings file, each spelled in one place (Settings_unit.cpp) as the file has
// it; an existing file may spell them with other capitals, which name the same key.
enum class SettingKey {
    // [Init]
    Server,
    DatabaseFile,
    UserName,
    Password,
    TypeOrg,
    NumberOrg,
    NameOrg,
    // [Other]
    ArchivingApplication,
    ShowPackButton,
    ArchivingDirectory,
    DirectoryFilesFolder,
};
inline constexpr int SettingKeyCount = int(SettingKey::DirectoryFilesFolder) + 1;

// The settings of the system as one read of the settings file found them, each with the
// default its readers use when the file does not hold it. What a setter changes is written
// back by write(), all of it with one write of the file and in the order of the keys above;
// every other line of the file stays as it is then.
class TSettings {
public:
    // A file name without a folder part is that file of the program folder; a missing file
    // gives every default. A pipe or a device in the file's place raises std::runtime_error.
    static TSettings Read(const QString& fileName = SettingsFileName);

    static const char* SectionOf(SettingKey key);
    static const char* NameOf(SettingKey key);

    // The key's text as the file holds it, the empty text when the file does not hold it.
    bool holds(SettingKey key) const;
    QString text(SettingKey key) const;
    void setText(SettingKey key, const QString& text);

    // Empty: the engine inside the program opens the database file itself.
    QString server() const;
    // The database file; "tabelix.gdb" of the program folder when not set.
    QString databaseFile() const;
    QString userName() const; // "SYSDBA" when not set
    // The password in the clear. The file holds it scrambled (CryptString); none set is the
    // empty password. Throws ECryptError "UnCryptString failed" for a stored text that
    // CryptString did not make; setPassword throws ECryptError for a text the file cannot
    // carry, and then changes nothing.
    QString password() const;
    void setPassword(const QString& password);

    // The own organisation as chosen last; empty texts when none was.
    QString organisationType() const;
    QString organisationNumber() const;
    QString organisationName() const;

    // The archiver's path as set; empty: "rar" beside the program, else the one on the PATH.
    QString archivingApplication() const;
    // Whether the exchange file is packed: the stored integer, 1 when it is not set or is no
    // number. The settings dialog's box is checked by any value but 0; a send packs only
    // for exactly 1.
    int showPackButton() const;
    void setShowPackButton(bool pack);
    // The backup folder's text as set, the program folder followed by "/" when not set.
    QString archivingDirectory() const;
    // The backup folder as the backups use it: without its ending "/", the program folder
    // when the setting is empty.
    QString backupFolder() const;
    // The setting's text for a folder that the user chose: ending in "/", as the default does,
    // so that file names can be put after it.
    static QString ArchivingDirectoryFor(const QString& folder);
    // The folder in which the last directory file was found; empty when none was.
    QString directoryFilesFolder() const;

    // Writes what the setters changed, with one write of the file; nothing when they changed
    // nothing. A file that cannot be written raises std::runtime_error (IniWriteValues) and
    // stays as it was.
    void write() const;

private:
    TSettings() = default;

    QString fileName_;
    std::array<QString, SettingKeyCount> texts_;
    std::bitset<SettingKeyCount> held_;
    std::bitset<SettingKeyCount> changed_;
};
