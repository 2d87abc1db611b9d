#include "DirectoryLoad_unit.h"

#include "DbfTable.h"
#include "FbClient.h"
#include "IBFunctions_unit.h"
#include "Inifiles_unit.h"
#include "Interaction.h"
#include "Messages_unit.h"
#include "ProgramFolder.h"
#include "StatusBar.h"
#include "Strings_unit.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPointer>
#include <QProgressBar>

namespace {

bool Running = false;

// Box over `owner` and a line in "tabelix.log" kept to `lineLimit` lines.
void ShowAndLogMain(const QString& text, QWidget* owner, int lineLimit) {
    ShowAndLog(text, MainLogName, ShowFlag, owner);
    WriteLog(ProgramPath(MainLogName), text, lineLimit);
}

// Why the file cannot be loaded, or the empty text: it must open as a DBF table and hold
// every field the load reads, of a type the reader gives.
QString FileFault(DbfTable& file, const QString& path, const DirectoryLoad& load) {
    try {
        file.close();
        const QFileInfo info(path);
        file.setDatabaseName(info.absolutePath());
        file.setTableName(info.fileName());
        file.open();
        file.setOemTranslate(true);
        QStringList missing;
        for (const DirectoryField& field : load.fields) {
            if (!file.hasField(field.dbfField)) {
                missing << field.dbfField;
            } else if (!DbfTable::decodesType(file.fieldType(field.dbfField))) {
                return QStringLiteral("поле %1 файла %2 имеет тип %3, который не читается.")
                    .arg(field.dbfField, path, QChar(file.fieldType(field.dbfField)));
            }
        }
        if (!missing.isEmpty()) {
            return QStringLiteral("в файле %1 нет %2 %3.")
                .arg(path, missing.size() == 1 ? "поля" : "полей", missing.join(", "));
        }
    } catch (const DbfError& e) {
        return e.text();
    }
    return QString();
}

// Which assigned column refuses its value: each is cast on its own to its column's type.
// The empty text when every value passes alone (a key already stored, for one).
QString RefusingColumn(IbDatabase& database, IbTransaction* transaction, IbTable& table,
                       const DirectoryLoad& load) {
    for (const DirectoryField& field : load.fields) {
        IbField* column = table.findField(field.column);
        if (!column || column->isNull()) {
            continue;
        }
        try {
            IbQuery probe;
            probe.setDatabase(&database);
            probe.setTransaction(transaction);
            probe.setSql("select cast(:VALUE as type of column " + load.table + "." + field.column +
                         ") from rdb$database");
            probe.params()[0].setValue(column->value());
            probe.open();
        } catch (const IbError&) {
            return field.column;
        }
    }
    return QString();
}

// Restores what a load changed in the program's look, whatever its outcome.
class LoadDisplay {
public:
    LoadDisplay(const DirectoryLoadPlace& place, int maximum) : bar_(place.statusBar) {
        Running = true;
        if (bar_) {
            textWidth_ = bar_->panelWidth(0);
            gauge_ = CreateStatusGauge(bar_, 1);
            gauge_->setMinimum(0);
            gauge_->setMaximum(maximum);
            gauge_->setValue(0);
            if (place.window) {
                bar_->setPanelWidth(1, place.window->width() - bar_->panelWidth(0) - 2);
            }
            gauge_->resize(bar_->panelWidth(1), gauge_->height());
        }
        QApplication::setOverrideCursor(Qt::BusyCursor);
    }
    ~LoadDisplay() {
        QApplication::restoreOverrideCursor();
        delete gauge_.data();
        if (bar_ && bar_->panelWidth(0) != textWidth_) {
            bar_->setPanelWidth(1, bar_->panelWidth(0) + bar_->panelWidth(1) - textWidth_);
            bar_->setPanelWidth(0, textWidth_);
        }
        Running = false;
    }
    LoadDisplay(const LoadDisplay&) = delete;
    LoadDisplay& operator=(const LoadDisplay&) = delete;

    void show(const QString& text, int position) {
        if (gauge_) {
            gauge_->setValue(position);
        }
        if (bar_) {
            fit(text);
            bar_->setPanelText(0, text);
        }
    }

private:
    // The progress text is longer than the first panel of a narrow window: while the load
    // runs the panel grows to show all of it, and the gauge keeps the rest, or a part of it.
    void fit(const QString& text) {
        constexpr int SmallestGauge = 60;
        const int needed = bar_->fontMetrics().horizontalAdvance(text) + 12;
        const int total = bar_->panelWidth(0) + bar_->panelWidth(1);
        const int first = qMin(needed, total - SmallestGauge);
        if (first <= bar_->panelWidth(0)) {
            return;
        }
        bar_->setPanelWidth(0, first);
        bar_->setPanelWidth(1, total - first);
        if (gauge_) {
            gauge_->setGeometry(bar_->panelLeft(1), gauge_->y(), bar_->panelWidth(1),
                                gauge_->height());
        }
    }

    int textWidth_ = 0;
    QPointer<TStatusBar> bar_;
    QPointer<QProgressBar> gauge_;
};

void RollBack(IbTransaction* transaction) {
    try {
        if (transaction->inTransaction()) {
            transaction->rollback();
        }
    } catch (const IbError&) {
        // the engine drops the work of a transaction it cannot roll back
    }
}

} // namespace

QString DirectoryFileFilter() {
    return QStringLiteral("Файлы dBase (*.dbf)|*.[dD][bB][fF]");
}

QString DirectoryFileFolder() {
    const QString last = IniReadString(SettingsFileName, "Other", DirectoryFolderKey, QString());
    if (!last.isEmpty() && QFileInfo(last).isDir()) {
        return last;
    }
    const QString samples = ProgramPath("samples");
    return QFileInfo(samples).isDir() ? samples : ProgramFolder();
}

bool DirectoryLoadRunning() {
    return Running;
}

DirectoryLoadOutcome LoadDirectory(const DirectoryLoad& load, const DirectoryLoadPlace& place) {
    if (Running) {
        return {};
    }
    const QString path = UserInteraction().openFileName(
        place.window, QString(), DirectoryFileFolder(), DirectoryFileFilter());
    if (path.isEmpty()) {
        return {};
    }
    // The next load starts where the user found this file.
    try {
        IniWriteString(SettingsFileName, "Other", DirectoryFolderKey,
                       QFileInfo(path).absolutePath());
    } catch (const std::exception&) {
        // a settings file that cannot be written only costs the next dialog its folder
    }
    return LoadDirectoryFile(path, load, place);
}

DirectoryLoadOutcome LoadDirectoryFile(const QString& path, const DirectoryLoad& load,
                                       const DirectoryLoadPlace& place) {
    DirectoryLoadOutcome outcome;
    if (Running) {
        return outcome;
    }
    DbfTable& file = *place.file;
    IbTable& table = *place.table;
    IbDatabase& database = *place.database;
    IbTransaction* transaction = database.defaultTransaction();
    outcome.result = DirectoryLoadResult::Refused;

    const QString fault = FileFault(file, path, load);
    if (!fault.isEmpty()) {
        file.close();
        ShowAndLogMain(load.texts.notLoaded + ": " + fault, place.window, 200);
        return outcome;
    }

    // Work left pending by others is theirs: it is committed before the load begins, so that
    // undoing a failed load undoes nothing else.
    try {
        if (transaction->inTransaction()) {
            transaction->commit();
        }
    } catch (const IbError& e) {
        RollBack(transaction);
        file.close();
        ShowAndLogMain(load.texts.notLoaded + ": " + e.text(), place.window, 200);
        return outcome;
    }
    if (!ExecuteSql(database, "delete from " + load.table, false)) {
        file.close();
        // Another desk loading the same directory holds its rows until it commits.
        ShowAndLogMain(ExecuteSqlMetConflict() ? load.texts.clearFailed + "\n" + BusyAdvice
                                               : load.texts.clearFailed,
                       MainWindowWidget(), 100);
        return outcome;
    }
    try {
        table.close();
        table.setDatabase(&database);
        table.setTransaction(transaction);
        table.setTableName(load.table);
        table.open();
        // Stored rows are counted, not held: the memory of a load does not grow with the file.
        table.setHoldInserted(false);
    } catch (const IbError& e) {
        RollBack(transaction);
        file.close();
        ShowAndLogMain(load.texts.openFailed + e.text(), place.window, 200);
        return outcome;
    }
    for (const DirectoryField& field : load.fields) {
        if (!table.findField(field.column)) {
            table.close();
            RollBack(transaction);
            file.close();
            ShowAndLogMain(load.texts.notLoaded + ": в таблице " + load.table + " нет столбца " +
                               field.column + ".",
                           place.window, 200);
            return outcome;
        }
    }
    // Each value goes to its column by position, found once: looking every column up by name
    // for every record costs more than storing the record.
    QList<int> columns;
    for (const DirectoryField& field : load.fields) {
        for (int i = 0; i < table.fieldCount(); ++i) {
            if (table.field(i).name().compare(field.column, Qt::CaseInsensitive) == 0) {
                columns << i;
                break;
            }
        }
    }

    const int count = file.recCount();
    int inserted = 0;
    int replaced = 0; // values with characters stored as "?"
    int rate = 0;
    int secondsLeft = 0;
    {
        LoadDisplay display(place, qMax(1, count));
        // Elapsed time on the monotonic clock: the time of day turns back at midnight.
        QElapsedTimer clock;
        clock.start();
        qint64 lastShown = -1000;
        // A record that cannot be read or stored ends the load: all of it is taken back.
        const auto fail = [&](int recNo, const QString& column, const QString& error) {
            QString dbfField;
            for (const DirectoryField& field : load.fields) {
                if (field.column == column) {
                    dbfField = field.dbfField;
                }
            }
            table.close();
            RollBack(transaction);
            file.close();
            outcome.result = DirectoryLoadResult::Failed;
            outcome.record = recNo;
            const QString where =
                column.isEmpty() ? QString() : ", поле " + dbfField + " (столбец " + column + ")";
            display.show(QString(), 0);
            ShowAndLogMain(load.texts.notLoaded + ": запись #" + QString::number(recNo) +
                               " файла " + path + " не принята" + where + ": " + error +
                               "\nСправочник остался прежним.",
                           place.window, 200);
        };
        while (!file.eof()) {
            const int recNo = file.recNo();
            const DirectoryField* current = nullptr;
            bool stored = false;
            try {
                if (!load.takesRecord || load.takesRecord(file)) {
                    table.insert();
                    for (qsizetype k = 0; k < load.fields.size(); ++k) {
                        const DirectoryField& field = load.fields[k];
                        current = &field;
                        IbField& column = table.field(columns[k]);
                        if (field.transfer == DirectoryTransfer::Integer) {
                            column.setAsInteger(file.fieldAsCode(field.dbfField));
                        } else {
                            const QString value = file.fieldAsString(field.dbfField);
                            // Every letter of code page 866 is in Windows-1251; a symbol or
                            // box drawing that is not is stored as "?", and counted.
                            if (!FitsWindows1251(value)) {
                                ++replaced;
                            }
                            column.setAsString(value);
                        }
                    }
                    current = nullptr;
                    table.post();
                    ++inserted;
                    stored = true;
                }
            } catch (const DbfError& e) {
                // the file's value itself is wrong, whatever the table would say of it
                fail(recNo, current ? current->column : QString(), e.text());
                return outcome;
            } catch (const std::exception& e) {
                fail(recNo,
                     current ? current->column : RefusingColumn(database, transaction, table, load),
                     QString::fromStdString(e.what()));
                return outcome;
            }
            try {
                file.next();
            } catch (const std::exception& e) {
                fail(recNo + 1, QString(), QString::fromStdString(e.what()));
                return outcome;
            }
            if (stored) {
                const qint64 now = clock.elapsed();
                UpdateLoadProgress(int(qMin<qint64>(now, INT_MAX)), recNo, count, rate,
                                   secondsLeft);
                // Window events after every record keep the window live; the text and the
                // gauge are drawn about ten times a second, which a screen shows as well and
                // which costs a fraction of drawing them after every record.
                if (now - lastShown >= 100 || recNo == count) {
                    lastShown = now;
                    display.show("Загрузка " + QString::number(recNo) + "/" +
                                     QString::number(count) + ":" + QString::number(rate) +
                                     " зап/сек; " + FormatSeconds(secondsLeft) +
                                     " до конца загрузки",
                                 recNo);
                }
            }
            QCoreApplication::processEvents();
        }
        file.close();
        outcome.count = inserted;
        try {
            transaction->commit();
        } catch (const IbError& e) {
            table.close();
            RollBack(transaction);
            outcome.result = DirectoryLoadResult::Failed;
            display.show(QString(), 0);
            ShowAndLogMain(load.texts.notLoaded + ": " + e.text() + "\nСправочник остался прежним.",
                           place.window, 200);
            return outcome;
        }
        table.close();
    }

    outcome.result = DirectoryLoadResult::Loaded;
    const QString countText = QString::number(outcome.count);
    QString loadedLine = load.texts.loadedLog + countText;
    if (replaced > 0) {
        loadedLine += QStringLiteral(". Значений, в которых символы, которых нет в кодовой "
                                     "странице Windows-1251, записаны как \"?\" : ") +
                      QString::number(replaced);
    }
    WriteLog(ProgramPath(MainLogName), loadedLine, 100);
    if (place.statusBar) {
        place.statusBar->setPanelText(0, "Загружено записей : " + countText);
    }
    UserInteraction().showMessage(place.window, QStringLiteral("Сообщение"),
                                  load.texts.loadedMessage, Interaction::Icon::Information);
    return outcome;
}
