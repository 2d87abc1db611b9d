#pragma once

// The program in a process of its own for the tests of tests/app: tabelix-child in its
// "commands" mode, talked to through its input and output, and, for a test run as root,
// ordinary users of a group of their own to start it as.

#include <QProcess>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <sys/resource.h>
#include <sys/types.h>

// Ordinary users made for one test, members of a new group and of the group firebird (the
// engine's lock folder), and removed again with their group and what the program made for
// them in the temporary folder. Only root can make them: `made()` is false otherwise.
class TestUsers {
public:
    explicit TestUsers(int count);
    ~TestUsers();
    TestUsers(const TestUsers&) = delete;
    TestUsers& operator=(const TestUsers&) = delete;

    bool made() const { return made_; }
    QString group() const { return group_; }
    QString user(int i) const { return users_.value(i); }
    // `folder` becomes the group's, with the set-group-ID bit, as the installed data folder.
    bool giveFolder(const QString& folder) const;
    // The command line that runs `program` with `arguments` as user i.
    QStringList asUser(int i, const QString& program, const QStringList& arguments) const;

private:
    QString group_;
    QStringList users_;
    bool made_ = false;
};

// The program as a person works in it. Starts at once; `mask` is the creation mask it
// inherits, `fileSizeLimit` (bytes, 0 for none) the user's limit on the size of a file.
class ChildProgram {
public:
    ChildProgram(const QStringList& command, mode_t mask, rlim_t fileSizeLimit = 0);
    ~ChildProgram();

    // Waits for "ready"; false when the program ended or said nothing for a minute.
    bool started();
    // Sends a command and gives every line the program printed until its "done"; the lines
    // so far and "(no answer)" when it never came.
    QStringList command(const QString& line);
    // Sends "end" and waits for the end; true when it ended of itself with exit code 0.
    bool ended();
    QString output() const { return output_.join('\n'); }

private:
    QStringList linesUntil(const QString& last);
    QProcess process_;
    QStringList output_;
};
