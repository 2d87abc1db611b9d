#include "Settings_unit.h"

#include "ProgramFolder.h"
#include "Strings_unit.h"

namespace {

struct KeyPlace {
    const char* section;
    const char* name;
};

// In the order of SettingKey, which is the order in which a write stores them.
constexpr std::array<KeyPlace, SettingKeyCount> Keys = {{
    {"Init", "IB server"},
    {"Init", "IB datafile"},
    {"Init", "User name"},
    {"Init", "Password"},
    {"Init", "TypeOrg"},
    {"Init", "NumberOrg"},
    {"Init", "NameOrg"},
    {"Other", "Archiving application"},
    {"Other", "Show pack button"},
    {"Other", "Archiving directory"},
    {"Other", "Directory files folder"},
}};

int Index(SettingKey key) {
    return int(key);
}

} // namespace

TSettings TSettings::Read(const QString& fileName) {
    const TIniValues values = TIniValues::Read(fileName);
    TSettings settings;
    settings.fileName_ = fileName;
    for (int i = 0; i < SettingKeyCount; ++i) {
        if (const std::optional<QString> text = values.value(Keys[i].section, Keys[i].name)) {
            settings.texts_[i] = *text;
            settings.held_.set(i);
        }
    }
    return settings;
}

const char* TSettings::SectionOf(SettingKey key) {
    return Keys[Index(key)].section;
}

const char* TSettings::NameOf(SettingKey key) {
    return Keys[Index(key)].name;
}

bool TSettings::holds(SettingKey key) const {
    return held_.test(Index(key));
}

QString TSettings::text(SettingKey key) const {
    return texts_[Index(key)];
}

void TSettings::setText(SettingKey key, const QString& text) {
    texts_[Index(key)] = text;
    held_.set(Index(key));
    changed_.set(Index(key));
}

QString TSettings::server() const {
    return text(SettingKey::Server);
}

QString TSettings::databaseFile() const {
    return holds(SettingKey::DatabaseFile) ? text(SettingKey::DatabaseFile)
                                           : ProgramPath("tabelix.gdb");
}

QString TSettings::userName() const {
    return holds(SettingKey::UserName) ? text(SettingKey::UserName) : QStringLiteral("SYSDBA");
}

QString TSettings::password() const {
    // No password is built into the program: the installation writes the server's password
    // into the settings, and the engine inside the program needs none.
    return UnCryptString(holds(SettingKey::Password) ? text(SettingKey::Password)
                                                     : CryptString(QString()));
}

void TSettings::setPassword(const QString& password) {
    setText(SettingKey::Password, CryptString(password));
}

QString TSettings::organisationType() const {
    return text(SettingKey::TypeOrg);
}

QString TSettings::organisationNumber() const {
    return text(SettingKey::NumberOrg);
}

QString TSettings::organisationName() const {
    return text(SettingKey::NameOrg);
}

QString TSettings::archivingApplication() const {
    return text(SettingKey::ArchivingApplication);
}

int TSettings::showPackButton() const {
    bool ok = false;
    const int value = text(SettingKey::ShowPackButton).trimmed().toInt(&ok);
    return ok ? value : 1;
}

void TSettings::setShowPackButton(bool pack) {
    setText(SettingKey::ShowPackButton, QString::number(pack ? 1 : 0));
}

QString TSettings::archivingDirectory() const {
    return holds(SettingKey::ArchivingDirectory) ? text(SettingKey::ArchivingDirectory)
                                                 : ProgramFolder() + u'/';
}

QString TSettings::backupFolder() const {
    QString folder = archivingDirectory();
    if (folder.isEmpty()) {
        folder = ProgramFolder();
    }
    while (folder.size() > 1 && folder.endsWith(u'/')) {
        folder.chop(1);
    }
    return folder;
}

QString TSettings::ArchivingDirectoryFor(const QString& folder) {
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

QString TSettings::directoryFilesFolder() const {
    return text(SettingKey::DirectoryFilesFolder);
}

void TSettings::write() const {
    QList<IniValue> values;
    for (int i = 0; i < SettingKeyCount; ++i) {
        if (changed_.test(i)) {
            values.append({Keys[i].section, Keys[i].name, texts_[i]});
        }
    }
    if (!values.isEmpty()) {
        IniWriteValues(fileName_, values);
    }
}
