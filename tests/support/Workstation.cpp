/*
 * Sets up a data folder that points the program at a TestDatabase and helps check what came of the
 * run. MakeWorkstationFolder creates the folder and WriteConnectionSettings fills it;
 * WorkstationBoxes then picks the boxes out of the printed lines. Other functions seed directory
 * rows, damage a database file or list its forms. No state is kept here between calls.
 */
#include "Workstation.h"

#include "IBFunctions_unit.h"
#include "IbDatabase.h"
#include "IbError.h"
#include "IbTransaction.h"
#include "Inifiles_unit.h"
#include "Strings_unit.h"
#include "TestDatabase.h"

#include <QDir>
#include <QFile>

void WriteConnectionSettings(const QString& folder, const TestDatabase& database) {
    const QString settings = QDir(folder).filePath(SettingsFileName);
    IniWriteString(settings, "Init", "IB server", database.server());
    IniWriteString(settings, "Init", "IB datafile", database.path());
    IniWriteString(settings, "Init", "User name", database.user());
    IniWriteString(settings, "Init", "Password", CryptString(database.password()));
}

QString MakeWorkstationFolder(const QString& parent, const TestDatabase& database) {
    const QString folder = QDir(parent).filePath("workstation");
    // An existing folder is no error for mkpath, so a second call with the same parent rewrites
    // the settings in place.
    QDir().mkpath(folder);
    WriteConnectionSettings(folder, database);
    return folder;
}

QStringList WorkstationBoxes(const QStringList& lines) {
    QStringList boxes;
    for (const QString& line : lines) {
        if (line.startsWith("box: ")) {
            // 5 is the length of "box: " with its space: "box: Done" gives "Done".
            boxes << line.mid(5);
        }
    }
    return boxes;
}

bool StoreWorkstationDirectories(IbDatabase& database) {
    // The doubled apostrophe is SQL's escape, so company 7 is stored with a single one.
    for (const char* statement :
         {"insert into lpuinfo (tiporg, org_id, name) values (1, 5, 'Больница')",
          "insert into smo (smo_id, name, prizn_old) values (12, 'Росгосстрах-Тальминск', 'Fa')",
          "insert into smo (smo_id, name, prizn_old) values (7, 'О''Кей-Мед', 'Fa')"}) {
        if (!ExecuteSql(database, statement, true)) {
            return false;
        }
    }
    return true;
}

QString WaitForTheServiceText(const QString& path) {
    return "База данных " + path +
           " сейчас восстанавливается на этом компьютере (из резервной копии или после "
           "сбоя), подключиться к ней нельзя. Подождите, пока восстановление закончится, и "
           "повторите.";
}

QString WaitForTheServiceBox(const QString& path) {
    return "Ошибка открытия базы данных:" + WaitForTheServiceText(path);
}

bool ZeroFirstPage(const QString& path) {
    QFile file(path);
    // ReadWrite does not truncate, so only the first 4096 bytes change; flush brings a failed
    // write out in the result.
    return file.open(QIODevice::ReadWrite) && file.write(QByteArray(4096, '\0')) == 4096 &&
           file.flush();
}

QStringList FormsStoredIn(const TestDatabase& database, const QString& path) {
    try {
        IbDatabase other;
        // Declared after the connection it points to, so it is destroyed first.
        IbTransaction transaction(&other);
        database.openConnection(other, transaction, path);
        return QueryColumn(other, "select smo_id from rp_rep order by smo_id");
    } catch (const IbError& e) {
        // The error text becomes the only element, so a comparison with expected numbers fails
        // showing the reason.
        return {e.text()};
    }
}
