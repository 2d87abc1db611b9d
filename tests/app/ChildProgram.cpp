/*
 * Runs a program as a separate process for a test and talks with it line by line, if wanted under
 * users made just for that test. TestUsers makes a group and its users, and asUser() wraps a
 * command so that it runs as one of them; the result can be given to ChildProgram. A test then
 * calls started(), any number of command() and at last ended(), as each reads the output from
 * where the one before stopped. The TestUsers object should outlive the children started under its
 * users, because its destructor deletes the accounts.
 */
#include "ChildProgram.h"

#include <QDir>
#include <QStandardPaths>
#include <QThread>
#include <csignal>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The tools of the user database give up when another one holds its lock (exit code 1 or
// 10): tried again for a while, since other tests may be making users of their own.
bool Run(const QString& program, const QStringList& arguments) {
    // Forty tries with a pause of 250 ms give the lock about ten seconds to come free, besides the
    // time the tools take.
    for (int attempt = 0; attempt < 40; ++attempt) {
        QProcess process;
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(program, arguments);
        if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit) {
            return false;
        }
        // Any other exit code settles the matter at once: 0 is success, 9, for instance, a failure
        // without another try.
        if (process.exitCode() != 1 && process.exitCode() != 10) {
            return process.exitCode() == 0;
        }
        QThread::msleep(250);
    }
    return false;
}

} // namespace

TestUsers::TestUsers(int count) {
    if (geteuid() != 0 || !getgrnam("firebird")) {
        return;
    }
    // The process id keeps test programs running side by side apart: process 4321 makes group
    // tbx4321 with users tbx4321a, tbx4321b and so on.
    group_ = QString("tbx%1").arg(getpid());
    if (!Run("groupadd", {group_})) {
        // An empty name tells the destructor that there is no group to delete.
        group_.clear();
        return;
    }
    for (int i = 0; i < count; ++i) {
        const QString name = group_ + QChar(u'a' + i);
        if (!Run("useradd", {"--no-create-home", "--home-dir", "/nonexistent", "--gid", group_,
                             "--groups", "firebird", "--shell", "/usr/sbin/nologin", name})) {
            // made_ stays unset, but the users made so far are in users_ and the destructor still
            // removes them.
            return;
        }
        users_ << name;
    }
    made_ = true;
}

TestUsers::~TestUsers() {
    for (const QString& name : users_) {
        // The engine's folder is named by user id, which can be looked up only while the account
        // exists, so this comes before userdel. The group goes last, as groupdel refuses a group
        // that is still some user's primary one.
        if (const passwd* account = getpwnam(qPrintable(name))) {
            QDir(QDir::tempPath() + "/tabelix-engine-" + QString::number(account->pw_uid))
                .removeRecursively();
        }
        QDir(QDir::tempPath() + "/runtime-" + name).removeRecursively();
        Run("userdel", {name});
    }
    if (!group_.isEmpty()) {
        Run("groupdel", {group_});
    }
}

bool TestUsers::giveFolder(const QString& folder) const {
    const struct group* entry = getgrnam(qPrintable(group_));
    // Root owns the folder, the group may do everything and others nothing. The leading 2 is the
    // set-group-ID bit, by which files made inside take the folder's group, so the test's users
    // can share them.
    return entry && chown(QFile::encodeName(folder).constData(), 0, entry->gr_gid) == 0 &&
           chmod(QFile::encodeName(folder).constData(), 02770) == 0;
}

QStringList TestUsers::asUser(int i, const QString& program, const QStringList& arguments) const {
    // --init-groups loads the user's supplementary groups, without which membership in firebird
    // would not apply; "--" keeps the program's own arguments from being read as options of
    // setpriv.
    return QStringList{QStandardPaths::findExecutable("setpriv"),
                       "--reuid=" + user(i),
                       "--regid=" + group_,
                       "--init-groups",
                       "--",
                       program} +
           arguments;
}

ChildProgram::ChildProgram(const QStringList& command, mode_t mask, rlim_t fileSizeLimit) {
    // As a session starts it, whatever this test inherited.
    process_.setChildProcessModifier([mask, fileSizeLimit] {
        // Runs in the child between fork and exec, so the test's own mask, signals and limits stay
        // untouched.
        umask(mask);
        // A signal ignored by the parent stays ignored across exec, so the defaults are put back
        // explicitly.
        for (int s : {SIGTERM, SIGINT, SIGHUP, SIGXFSZ}) {
            std::signal(s, SIG_DFL);
        }
        // Zero leaves the limit as inherited. Otherwise only the soft limit changes; the hard one
        // is read first and written back.
        if (fileSizeLimit > 0) {
            rlimit limit{};
            getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = fileSizeLimit;
            setrlimit(RLIMIT_FSIZE, &limit);
        }
    });
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.setWorkingDirectory(QDir::tempPath());
    process_.start(command.first(), command.mid(1));
}

ChildProgram::~ChildProgram() {
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished();
    }
}

// Returns the lines before `last`, without it; output_ keeps that one too.
QStringList ChildProgram::linesUntil(const QString& last) {
    QStringList lines;
    for (;;) {
        // Lines already buffered are used up first, since waitForReadyRead() waits for new data
        // only.
        while (process_.canReadLine()) {
            const QString line = QString::fromUtf8(process_.readLine()).trimmed();
            output_ << line;
            if (line == last) {
                return lines;
            }
            lines << line;
        }
        // Also fails when the child has ended. The 60 seconds are for each wait, not for the whole
        // answer.
        if (!process_.waitForReadyRead(60000)) {
            lines << "(no answer)";
            output_ << "(no answer)";
            return lines;
        }
    }
}

bool ChildProgram::started() {
    return !linesUntil("ready").contains("(no answer)");
}

QStringList ChildProgram::command(const QString& line) {
    process_.write(line.toUtf8() + '\n');
    return linesUntil("done");
}

bool ChildProgram::ended() {
    // The command and the closed input both tell the child to finish. One that has not ended after
    // a minute is killed and counts as failed.
    process_.write("end\n");
    process_.closeWriteChannel();
    if (!process_.waitForFinished(60000)) {
        process_.kill();
        process_.waitForFinished();
        return false;
    }
    output_ << QString::fromUtf8(process_.readAll()).trimmed();
    return process_.exitStatus() == QProcess::NormalExit && process_.exitCode() == 0;
}
