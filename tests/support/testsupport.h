#pragma once
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <QTemporaryDir>
#include <functional>
#include <sys/resource.h>

// Helpers shared by the test suites.
namespace testsupport {

QString source_dir();   // the repository
QString program_dir();  // the built program folder (program, schema script, fresh databases)

// The environment for starting the real program against loopback peers: offscreen, and no proxy
// of the calling shell between it and them.
QProcessEnvironment program_environment();

// Copies the built program folder (or only the named files) into dir.
bool copy_program_folder(const QString &dir, const QStringList &only = {});
// A fresh program folder in dir (the two databases, the schema script and the welcome page) made
// the program's own and its configuration database opened, and the article database too unless
// withdata is false.
bool use_fresh_program_folder(const QString &dir, bool withdata = true);

// Runs a statement list on a SQLite file through a private connection; true on success.
bool sql_on_file(const QString &file, const QStringList &statements, QString *error = nullptr);
// Runs one statement with bound parameters on a named connection; a failure is written to
// standard error with the statement, so a broken set-up says which row it could not make.
bool exec_or_say(const QString &connection, const QString &statement, const QVariantMap &params);
// The first `columns` values of every row a query on a SQLite file returns, row after row,
// read through a private connection (so a program working on the file is not disturbed).
QVariantList query_file(const QString &file, const QString &statement, int columns);

QByteArray read_file(const QString &path);
bool write_file(const QString &path, const QByteArray &data);

// What the code wrote to standard error while f ran (the message routine writes its boxes
// there on the offscreen platform).
QString stderr_of(const std::function<void()> &f);

// The soft stack limit lowered while it lives: the main thread's stack cannot grow beyond it,
// so a routine that needs a call per input element fails at once instead of at eight megabytes.
class StackLimit {
public:
    explicit StackLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_STACK, &was_);
        rlimit small = was_;
        small.rlim_cur = bytes < was_.rlim_max ? bytes : was_.rlim_max;
        setrlimit(RLIMIT_STACK, &small);
    }
    ~StackLimit() { setrlimit(RLIMIT_STACK, &was_); }
    StackLimit(const StackLimit &) = delete;
    StackLimit &operator=(const StackLimit &) = delete;

private:
    rlimit was_{};
};

} // namespace testsupport
