/*
 * Builds the database objects and window a test works on, then reads results back either through
 * the fixture's own connection or through a second one opened for a single count. The constructor
 * does not connect, so connect() must succeed before column() can query. A timer can also truncate
 * a DBF file in mid-copy, with the status bar as its signal.
 */
#include "DatabaseFixture.h"

#include "IBFunctions_unit.h"
#include "Messages_unit.h"

#include <QFile>
#include <QProgressBar>

DatabaseFixture::DatabaseFixture(DatabaseWay way) {
    file = std::make_unique<TestDatabase>(way, folder.path());
    IBDB.setDefaultTransaction(&IBTransaction1);
    IBTable1.setDatabase(&IBDB);
    IBTable1.setTransaction(&IBTransaction1);
    window = std::make_unique<QMainWindow>();
    window->resize(870, 640);
    StatusBar2 = new TStatusBar(window.get());
    StatusBar2->addPanel(50);
    StatusBar2->addPanel(50);
    StatusBar2->hide();
}

DatabaseFixture::~DatabaseFixture() {
    // The timer goes before the window: its callback searches StatusBar2, which the window owns
    // and deletes.
    cutter_.reset();
    window.reset();
    IBTable1.close();
    IBQuery1.close();
    try {
        IBDB.close();
    } catch (const IbError&) {
        // the test has failed already; the file goes with the folder
    }
}

bool DatabaseFixture::connect() {
    return ConnectDatabase(file->connectionName(), IBDB, file->user(), file->password());
}

qint64 DatabaseFixture::committedCount(const QString& table) {
    try {
        IbDatabase other;
        IbTransaction transaction(&other);
        file->openConnection(other, transaction);
        IbQuery query;
        query.setDatabase(&other);
        query.setTransaction(&transaction);
        query.setSql("select count(*) from " + table);
        query.open();
        return query.field(0).asInteger();
    } catch (const IbError& e) {
        qWarning("committedCount(%s): %s", qPrintable(table), qPrintable(e.text()));
        return -1;
    }
}

QStringList DatabaseFixture::column(const QString& statement, const QList<QVariant>& params) {
    return QueryColumn(IBDB, statement, params);
}

void DatabaseFixture::cutWhenGaugeShows(const QString& path) {
    cutter_ = std::make_unique<QTimer>();
    cutter_->setInterval(0);
    // A zero-interval timer fires only while events are processed, so the copy must let the event
    // loop run with its gauge up.
    QObject::connect(cutter_.get(), &QTimer::timeout, [this, path] {
        if (!StatusBar2->findChild<QProgressBar*>()) {
            return;
        }
        cutter_->stop();
        QFile file(path);
        if (!file.open(QIODevice::ReadWrite)) {
            qWarning("cutWhenGaugeShows: %s", qPrintable(file.errorString()));
            return;
        }
        const QByteArray head = file.read(10);
        // The header length is in bytes 8 and 9, low byte first: 0x61 0x01 gives 97 + 256 = 353. A
        // short read gives 0 and leaves the file uncut.
        const qint64 headerLength = head.size() == 10 ? uchar(head[8]) | uchar(head[9]) << 8 : 0;
        if (headerLength == 0 || !file.resize(headerLength)) {
            qWarning("cutWhenGaugeShows: %s not cut", qPrintable(path));
        }
    });
    cutter_->start();
}

QString DatabaseFixture::lastFailure() const {
    QStringList lines;
    for (const char* name : {MainLogName, QueryLogName}) {
        const QStringList log = folder.logTexts(name);
        if (!log.isEmpty()) {
            // With 8 entries the tail starts at index 3; with 3, the negative start is raised to
            // 0.
            lines << QString(name) + ": " + log.mid(qMax<qsizetype>(0, log.size() - 5)).join('\n');
        }
    }
    return lines.isEmpty() ? QString("nothing logged") : lines.join('\n');
}
