#include "core/sqldb.h"
#include <QDateTime>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>
#include <QSqlResult>
#include <algorithm>
#include <sqlite3.h>

namespace sql {

static void now_func(sqlite3_context *ctx, int, sqlite3_value **)
{
    // A list run inserts thousands of rows within a second: the text is made once a second.
    thread_local qint64 second = -1;
    thread_local QByteArray text;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    if (now != second) {
        text = QDateTime::fromSecsSinceEpoch(now).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")).toUtf8();
        second = now;
    }
    sqlite3_result_text(ctx, text.constData(), int(text.size()), SQLITE_TRANSIENT);
}

void register_functions(const QSqlDatabase &db)
{
    if (!db.isOpen() || !db.driver())
        return;
    const QVariant h = db.driver()->handle();
    if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3*") != 0)
        return;
    sqlite3 *handle = *static_cast<sqlite3 *const *>(h.constData());
    if (handle)
        sqlite3_create_function(handle, "now", 0, SQLITE_UTF8, nullptr, now_func, nullptr, nullptr);
}

static sqlite3 *handle_of(const QSqlDatabase &db)
{
    if (!db.isOpen() || !db.driver())
        return nullptr;
    const QVariant h = db.driver()->handle();
    if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(h.constData());
}

namespace {
// The error of the handle's last call, as the connection reports the failure of a query.
QSqlError handle_error(sqlite3 *h, const QString &what, int code, QSqlError::ErrorType type)
{
    const QString text = h ? QString::fromUtf8(sqlite3_errmsg(h)) : QString();
    return QSqlError(what, text, type, QString::number(code));
}
} // namespace

Statement::Statement(const QSqlDatabase &db, const QString &statement) : m_db(handle_of(db))
{
    if (!m_db) {
        m_error = QSqlError(QStringLiteral("Driver not loaded"), QString(), QSqlError::ConnectionError);
        return;
    }
    const int rc = sqlite3_prepare16_v3(m_db, statement.utf16(), int(statement.size() * 2), SQLITE_PREPARE_PERSISTENT,
                                        &m_stmt, nullptr);
    if (rc != SQLITE_OK) {
        m_error = handle_error(m_db, QStringLiteral("Unable to execute statement"), rc, QSqlError::StatementError);
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
    }
}

Statement::~Statement() { sqlite3_finalize(m_stmt); }

int Statement::index(const char *name)
{
    if (!m_stmt)
        return 0;
    // A loop binds the same few names (literals, so the same pointers) for every row; SQLite
    // looks a name up by comparing it with each parameter's.
    for (const Name &n : std::as_const(m_names))
        if (n.at == name && n.text == name)
            return n.index;
    const int i = sqlite3_bind_parameter_index(m_stmt, name);
    m_names.append({name, QByteArray(name), i});
    return i;
}

void Statement::bind(const char *name, qint64 value)
{
    if (const int i = index(name))
        sqlite3_bind_int64(m_stmt, i, value);
}

void Statement::bind(const char *name, const QString &text)
{
    const int i = index(name);
    if (!i)
        return;
    if (text.isNull()) {
        sqlite3_bind_null(m_stmt, i);
        return;
    }
    // The database stores UTF-8: a text is converted once here and bound in place, where a
    // bound UTF-16 text would be copied and converted by SQLite.  A text with a lone surrogate
    // goes the other way, so that it is stored exactly as a query would store it.
    const bool surrogates = std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.isSurrogate(); });
    if (surrogates) {
        sqlite3_bind_text16(m_stmt, i, text.utf16(), int(text.size() * 2), SQLITE_TRANSIENT);
        return;
    }
    if (m_texts.size() <= i)
        m_texts.resize(i + 1);
    m_texts[i] = text.toUtf8();
    sqlite3_bind_text(m_stmt, i, m_texts[i].constData(), int(m_texts[i].size()), SQLITE_STATIC);
}

bool Statement::exec(bool *row)
{
    if (row)
        *row = false;
    if (!m_stmt)
        return false;
    const int rc = sqlite3_step(m_stmt);
    // Reset at once: the statement holds no read lock or cursor between runs.
    const int reset = sqlite3_reset(m_stmt);
    if (rc == SQLITE_ROW || rc == SQLITE_DONE) {
        if (row)
            *row = rc == SQLITE_ROW;
        m_error = QSqlError();
        return true;
    }
    m_error = handle_error(m_db, QStringLiteral("Unable to fetch row"), reset != SQLITE_OK ? reset : rc,
                           QSqlError::ConnectionError);
    return false;
}

bool in_transaction(const QSqlDatabase &db)
{
    sqlite3 *h = handle_of(db);
    return h && sqlite3_get_autocommit(h) == 0;
}

bool write_pending(const QSqlDatabase &db)
{
    sqlite3 *h = handle_of(db);
    return h && sqlite3_db_cacheflush(h) == SQLITE_OK;
}

bool is_connection_error(const QSqlError &error)
{
    if (error.type() == QSqlError::ConnectionError)
        return true;
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok) & 0xff;
    if (!ok)
        return false;
    switch (code) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_NOMEM:
    case SQLITE_READONLY:
    case SQLITE_IOERR:
    case SQLITE_CORRUPT:
    case SQLITE_FULL:
    case SQLITE_CANTOPEN:
    case SQLITE_PROTOCOL:
    case SQLITE_NOTADB:
        return true;
    default:
        return false;
    }
}

QSqlDatabase db(const QString &connection)
{
    if (QSqlDatabase::contains(connection))
        return QSqlDatabase::database(connection, false);
    return QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
}

bool open(const QString &connection, const QString &file, QString *error)
{
    QSqlDatabase d = db(connection);
    if (d.isOpen())
        d.close();
    d.setDatabaseName(file);
    // A busy database waits a little instead of failing at once.
    d.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    if (!d.open()) {
        if (error)
            *error = d.lastError().text();
        return false;
    }
    // SQLite reads a file only when asked: a real question shows whether it is a database at all.
    {
        QSqlQuery q(d);
        if (!q.exec(QStringLiteral("select count(*) from sqlite_master")) || !q.next()) {
            if (error)
                *error = q.lastError().text();
            q = QSqlQuery();
            d.close();
            return false;
        }
    }
    register_functions(d);
    return true;
}

// ---- prepared statements kept between calls -------------------------------------------------
//
// The engine runs the same few statements for every article (the rule and plan rows, the next
// row of the list, the row's status): they are prepared once per connection and run again with
// new values, instead of being parsed and planned anew on every call.  A kept statement is used
// only while it still belongs to the connection's open database (closing a connection finalizes
// its statements) and only when the call binds every one of its placeholders, so that no value
// of an earlier call is left bound.  Per thread, like the connections themselves.

namespace {

constexpr int kKeptStatements = 64;

QHash<QString, QSqlQuery> &kept()
{
    thread_local QHash<QString, QSqlQuery> statements;
    return statements;
}

QString kept_key(const QString &connection, const QString &statement)
{
    return connection + QChar(0) + statement;
}

sqlite3_stmt *statement_of(const QSqlQuery &q)
{
    const QSqlResult *r = q.result();
    if (!r)
        return nullptr;
    const QVariant h = r->handle();
    if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3_stmt*") != 0)
        return nullptr;
    return *static_cast<sqlite3_stmt *const *>(h.constData());
}

} // namespace

// The kept statement for this connection and text, prepared when missing; nullptr when it cannot
// be kept (no open SQLite database, a statement that does not prepare, placeholders that the
// parameters do not cover one to one): the caller then runs it the ordinary way.
static QSqlQuery *kept_statement(const QSqlDatabase &d, const QString &statement, const Params &params)
{
    sqlite3 *h = handle_of(d);
    if (!h)
        return nullptr;
    QHash<QString, QSqlQuery> &cache = kept();
    const QString key = kept_key(d.connectionName(), statement);
    auto it = cache.find(key);
    if (it != cache.end()) {
        sqlite3_stmt *st = statement_of(it.value());
        if (!st || sqlite3_db_handle(st) != h || it.value().driver() != d.driver()) {
            cache.erase(it);
            it = cache.end();
        }
    }
    if (it == cache.end()) {
        QSqlQuery q(d);
        if (!q.prepare(statement))
            return nullptr;
        sqlite3_stmt *st = statement_of(q);
        if (!st || sqlite3_bind_parameter_count(st) != int(params.size()))
            return nullptr;
        if (cache.size() >= kKeptStatements)
            cache.clear();
        it = cache.insert(key, std::move(q));
    }
    QSqlQuery *q = &it.value();
    sqlite3_stmt *st = statement_of(*q);
    if (sqlite3_bind_parameter_count(st) != int(params.size()))
        return nullptr;
    return q;
}

static void forget_kept(const QString &connection)
{
    QHash<QString, QSqlQuery> &cache = kept();
    const QString prefix = connection + QChar(0);
    for (auto it = cache.begin(); it != cache.end();)
        it = it.key().startsWith(prefix) ? cache.erase(it) : std::next(it);
}

static bool bind_and_run(QSqlQuery &q, const Params &params, QString *error)
{
    for (auto it = params.cbegin(); it != params.cend(); ++it) {
        const QString name = it.key().startsWith(QLatin1Char(':')) ? it.key() : QLatin1Char(':') + it.key();
        q.bindValue(name, it.value());
    }
    if (!q.exec()) {
        if (error)
            *error = q.lastError().text();
        return false;
    }
    return true;
}

void close(const QString &connection)
{
    forget_kept(connection);
    if (QSqlDatabase::contains(connection)) {
        QSqlDatabase d = QSqlDatabase::database(connection, false);
        d.close();
    }
}

bool exec(QSqlQuery &q, const QString &statement, const Params &params, QString *error)
{
    if (!q.prepare(statement)) {
        if (error)
            *error = q.lastError().text();
        return false;
    }
    return bind_and_run(q, params, error);
}

bool exec(const QSqlDatabase &d, const QString &statement, const Params &params, QString *error)
{
    if (QSqlQuery *k = kept_statement(d, statement, params)) {
        const bool ok = bind_and_run(*k, params, error);
        k->finish();
        return ok;
    }
    QSqlQuery q(d);
    return exec(q, statement, params, error);
}

QVariant scalar(const QSqlDatabase &d, const QString &statement, const Params &params)
{
    if (QSqlQuery *k = kept_statement(d, statement, params)) {
        QVariant v;
        if (bind_and_run(*k, params, nullptr) && k->next())
            v = k->value(0);
        k->finish();
        return v;
    }
    QSqlQuery q(d);
    if (exec(q, statement, params) && q.next())
        return q.value(0);
    return {};
}

bool first_row(const QSqlDatabase &d, const QString &statement, const Params &params, QSqlRecord &row,
               QString *error)
{
    row.clear();
    if (error)
        error->clear();
    if (QSqlQuery *k = kept_statement(d, statement, params)) {
        const bool ok = bind_and_run(*k, params, error);
        if (ok && k->next())
            row = k->record();
        k->finish();
        return ok;
    }
    QSqlQuery q(d);
    if (!exec(q, statement, params, error))
        return false;
    if (q.next())
        row = q.record();
    return true;
}

QStringList split_script(const QString &script)
{
    QStringList out;
    QString cur;
    enum { Plain, Single, Double, Bracket, Line, Block } st = Plain;
    const qsizetype n = script.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = script[i];
        const QChar next = i + 1 < n ? script[i + 1] : QChar();
        switch (st) {
        case Plain:
            if (c == QLatin1Char('\'')) st = Single;
            else if (c == QLatin1Char('"')) st = Double;
            else if (c == QLatin1Char('[')) st = Bracket;
            else if (c == QLatin1Char('-') && next == QLatin1Char('-')) { st = Line; ++i; continue; }
            else if (c == QLatin1Char('/') && next == QLatin1Char('*')) { st = Block; ++i; continue; }
            else if (c == QLatin1Char(';')) {
                if (!cur.trimmed().isEmpty())
                    out << cur.trimmed();
                cur.clear();
                continue;
            }
            break;
        case Single: if (c == QLatin1Char('\'')) st = Plain; break;
        case Double: if (c == QLatin1Char('"')) st = Plain; break;
        case Bracket: if (c == QLatin1Char(']')) st = Plain; break;
        case Line:
            if (c == QLatin1Char('\n')) { st = Plain; cur += c; }
            continue;
        case Block:
            if (c == QLatin1Char('*') && next == QLatin1Char('/')) { st = Plain; ++i; cur += QLatin1Char(' '); }
            continue;
        }
        cur += c;
    }
    if (!cur.trimmed().isEmpty())
        out << cur.trimmed();
    return out;
}

bool run_script(const QSqlDatabase &d, const QString &script, QString *error)
{
    for (const QString &stmt : split_script(script)) {
        QSqlQuery q(d);
        if (!q.exec(stmt)) {
            if (error)
                *error = q.lastError().text();
            return false;
        }
    }
    return true;
}

QStringList columns(const QSqlDatabase &d, const QString &table)
{
    QStringList out;
    const QSqlRecord r = d.record(table);
    for (int i = 0; i < r.count(); ++i)
        out << r.fieldName(i);
    return out;
}

} // namespace sql
