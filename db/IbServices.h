#pragma once

// A client of the engine's services manager: the backup and the restore service, with their
// output read line by line.

#include "FileError.h"
#include "IbError.h"

#include <QFile>
#include <QString>
#include <QStringList>

#include <memory>

// The services manager that serves a database reached through `server`: the one of the
// engine inside the program for an empty server, else that server's.
QString ServiceManagerName(const QString& server);

// The two halves of a connection name: "host:path" names a server and the path as it sees
// it, a bare path (beginning with "/") the engine inside the program.
QString ConnectionServer(const QString& connectionName);
QString ConnectionFile(const QString& connectionName);

// `params` holds "user_name=" and "password=" lines. Every call that reaches the engine
// throws IbError with the engine's text when it fails; a service that fails on its way
// reports its failure through nextLine(). A backup file that the restore cannot open or
// read throws FileError, from startRestore() or nextLine().
class IbServices {
public:
    // Options of the backup and the restore, as the engine numbers them.
    enum Option : unsigned {
        IgnoreLimbo = 0x02,      // backup: skip transactions in limbo
        NonTransportable = 0x20, // backup: the format of this machine only
        CreateNewDB = 0x2000,    // restore: make a new database, never replace one
        UseAllSpace = 0x4000,    // restore: fill the pages completely
    };

    IbServices() = default;
    ~IbServices(); // detaches
    IbServices(const IbServices&) = delete;
    IbServices& operator=(const IbServices&) = delete;

    QString serverName; // empty: the engine inside the program
    QStringList params;
    bool verbose = false;
    unsigned options = 0;

    void attach();
    void detach(); // never throws; the handle is gone either way
    bool active() const { return handle_ != 0; }

    // Starts the backup of `database` (a path as the server sees it) into `backupFile`.
    void startBackup(const QString& database, const QString& backupFile);
    // Starts the restore of `backupFile` into a new `database`. The program reads the backup
    // itself and hands it to the service as the service asks for it, so a backup cut short
    // ends the restore with an error: read from a file of its own, the service would ask
    // for the next volume on the standard streams of the server, which a server started as
    // a daemon has closed, and write that question into whatever file it has open there.
    void startRestore(const QString& backupFile, const QString& database, int pageSize,
                      int pageBuffers);

    // The next line of the running service's output; false at its end (`line` empty). A
    // service that failed throws its error here, after its last line.
    bool nextLine(QString& line);
    bool eof() const { return eof_; }

private:
    void start(const QByteArray& request);
    void endService();
    QByteArray nextInput();
    unsigned int handle_ = 0;
    bool eof_ = true;
    std::unique_ptr<QFile> input_; // the backup a running restore reads
    QString inputName_;
    qint64 wanted_ = 0; // how much of it the service has asked for
};
