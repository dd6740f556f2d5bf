#pragma once
#include <QSqlDatabase>
#include <functional>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

struct sqlite3;
struct sqlite3_stmt;

// The one SQL layer: named connections per database file, bound parameters only,
// scripts run statement by statement (the SQLite driver takes one statement per call).
// exec on a connection, scalar and first_row keep their prepared statements per connection and
// run them again with new values.
namespace sql {

using Params = QVariantMap;   // ":name" (or "name") -> value

// Opens (or reopens) the named connection on a SQLite file, reads its schema (a file that is no
// database fails here) and registers now().  A missing file is made readable by its owner only.
bool open(const QString &connection, const QString &file, QString *error = nullptr);
void close(const QString &connection);
QSqlDatabase db(const QString &connection);

// Prepares and runs one statement with its parameters bound. Never throws.
bool exec(QSqlQuery &q, const QString &statement, const Params &params = {}, QString *error = nullptr);
bool exec(const QSqlDatabase &db, const QString &statement, const Params &params = {}, QString *error = nullptr);

// First column of the first row, or an invalid value.
QVariant scalar(const QSqlDatabase &db, const QString &statement, const Params &params = {});
// The first row of a query (left empty when there is none); false when the statement failed.
bool first_row(const QSqlDatabase &db, const QString &statement, const Params &params, QSqlRecord &row,
               QString *error = nullptr);

// A row as its column names and values, the values as a record holds them: for readers of
// rows of many columns, to whom a record's lookups (each column's name compared in turn, a
// field made and dropped per value read) cost more than the reading.
struct Row {
    QStringList names;
    QVariantList values;
    bool isEmpty() const { return names.isEmpty(); }
    // The first column of that name regardless of case, from column `from` on; -1 when none.
    int indexOf(QLatin1String name, int from = 0) const;
    // The value of the column of that name; an invalid value when there is none.
    QVariant value(QLatin1String name) const;
};
bool first_row(const QSqlDatabase &db, const QString &statement, const Params &params, Row &row,
               QString *error = nullptr);

// Splits a script into statements at semicolons outside quotes and comments.
QStringList split_script(const QString &script);
// Runs each statement of a script; stops at the first failure.
bool run_script(const QSqlDatabase &db, const QString &script, QString *error = nullptr);

// Column names of a table or query result, in their order.
QStringList columns(const QSqlDatabase &db, const QString &table);

// A transaction of this connection is open (begun and neither committed nor rolled back).
bool in_transaction(const QSqlDatabase &db);
// Inside a transaction: syncs its rollback journal and writes the pages it changed to the file
// now, so that the commit that follows has only the final syncs left.  A big transaction's commit
// is one call that cannot let events through; splitting it in two lets the caller pump between
// them.  Nothing is written twice and nothing becomes durable before the commit.  False when the
// writing failed (the transaction is then still open and the commit reports the failure).
bool write_pending(const QSqlDatabase &db);
// Commits a big transaction in steps, running between() before each: the pages it changed are
// written (write_pending), on a file with a write-ahead log they are synced, and the commit marks
// them stored.  The log is then copied into the file by a connection of its own in the background
// (instead of inside the commit, where a log that passed its limit is copied otherwise).  False
// when the commit failed.
bool commit_in_steps(QSqlDatabase &db, const std::function<void()> &between);
// Waits until a log copy started by commit_in_steps has ended.  close() waits too.
void checkpoint_wait();
// The error is one of the database file or its connection (locked by another program, busy,
// unreadable, damaged, full, read-only), not one of the statement or its values.
bool is_connection_error(const QSqlError &error);

// SQLite knows no now(): rows inserted "with now()" get the local date and time as text.
void register_functions(const QSqlDatabase &db);

// One statement prepared once and run many times with bound parameters, straight on the
// connection's SQLite handle: for loops over thousands of rows, where a query's per-run
// bookkeeping (values wrapped and unwrapped, a result cache set up and torn down) costs more than
// the work.  Failures are reported like a query's.  Lives no longer than its connection is open.
class Statement {
public:
    Statement(const QSqlDatabase &db, const QString &statement);
    ~Statement();
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    bool isValid() const { return m_stmt != nullptr; }
    // Binds by name (":name"); a null text is NULL.
    void bind(const char *name, qint64 value);
    void bind(const char *name, const QString &text);
    // Runs the statement with the values bound; row tells whether it gave a row.
    bool exec(bool *row = nullptr);
    QSqlError lastError() const { return m_error; }

private:
    int index(const char *name);
    ::sqlite3 *m_db = nullptr;
    QList<QByteArray> m_texts; // the bound texts in UTF-8, by parameter index
    struct Name {
        const char *at;
        QByteArray text;
        int index;
    };
    QList<Name> m_names; // parameter names already looked up
    ::sqlite3_stmt *m_stmt = nullptr;
    QSqlError m_error;
};

} // namespace sql
