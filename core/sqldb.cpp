#include "core/sqldb.h"
#include "core/appdir.h"
#include <QFileInfo>
#include <QDateTime>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>
#include <QSqlResult>
#include <QUuid>
#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <sqlite3.h>
#include <string>
#include <thread>
#include <fcntl.h>
#include <unistd.h>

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

namespace {
// Copying a big commit's log into the file writes tens of megabytes and syncs them: a call of its
// own that lets no event through for longer than the window may wait.  It runs instead on a
// connection of its own in a thread of its own.  The log lets the program read and write
// meanwhile (readers see the log's pages, writers append behind them), and a copy cut off by a
// kill is taken up by the next start, as any copy is.  One copy runs at a time; a commit made
// while it runs asks for one more round, so the log never waits for the window's next copy.
struct LogCopier {
    std::mutex lock;
    std::thread worker;
    std::string file;
    bool running = false;
    bool again = false;

    ~LogCopier() { wait(); }

    void start(const char *name)
    {
        std::unique_lock<std::mutex> guard(lock);
        if (running && file == name) {
            again = true;
            return;
        }
        if (worker.joinable()) {
            // A copy of another file, or one that has ended: wait for it outside the lock.
            std::thread done = std::move(worker);
            guard.unlock();
            done.join();
            guard.lock();
        }
        file = name;
        running = true;
        again = false;
        worker = std::thread([this] { run(); });
    }

    void run()
    {
        for (;;) {
            std::string name;
            {
                std::lock_guard<std::mutex> guard(lock);
                name = file;
                again = false;
            }
            sqlite3 *h = nullptr;
            // Never made here: a file that is gone is left gone.
            if (sqlite3_open_v2(name.c_str(), &h, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
                sqlite3_exec(h, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
                // A copy that cannot take every page (a reader still needs the old ones) copies
                // what it can; the rest goes with the next copy.
                sqlite3_wal_checkpoint_v2(h, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
            }
            sqlite3_close_v2(h);
            std::lock_guard<std::mutex> guard(lock);
            if (!again) {
                running = false;
                return;
            }
        }
    }

    void wait()
    {
        std::thread done;
        {
            std::lock_guard<std::mutex> guard(lock);
            done = std::move(worker);
        }
        if (done.joinable())
            done.join();
    }
};

LogCopier &log_copier()
{
    static LogCopier copier;
    return copier;
}

void checkpoint_behind(const char *file) { log_copier().start(file); }
} // namespace

void checkpoint_wait() { log_copier().wait(); }

bool commit_in_steps(QSqlDatabase &db, const std::function<void()> &between)
{
    between();
    write_pending(db);
    between();
    // The log's new pages go to the disk now rather than inside the commit's own sync, which then
    // has little left to do.  Pages of a transaction without its commit mark count for nothing, so
    // syncing them early changes nothing of what a crash would leave.  A file with a log is one
    // that writes ahead; only its log is copied afterwards.
    QByteArray logged; // the database file, when it has a log
    if (sqlite3 *h = handle_of(db)) {
        const char *name = sqlite3_db_filename(h, "main");
        const int fd = name && *name ? ::open((QByteArray(name) + "-wal").constData(), O_RDONLY | O_CLOEXEC) : -1;
        if (fd >= 0) {
            ::fdatasync(fd);
            ::close(fd);
            logged = name;
            between();
        }
    }
    const QString automatic = scalar(db, QStringLiteral("PRAGMA wal_autocheckpoint")).toString();
    exec(db, QStringLiteral("PRAGMA wal_autocheckpoint=0"));
    const bool committed = db.commit();
    between();
    exec(db, QStringLiteral("PRAGMA wal_autocheckpoint=") + QString::number(automatic.toInt()));
    if (committed && !logged.isEmpty())
        checkpoint_behind(logged.constData());
    return committed;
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
    // A database the program makes holds settings and accounts: it is made for the owner alone
    // (its journal and write-ahead log take the file's rights).  An existing file, perhaps one the
    // user chose to import, keeps its rights.
    if (!file.isEmpty() && file != QLatin1String(":memory:") && !file.startsWith(QLatin1String("file:"))
        && !QFileInfo::exists(file))
        file_keepprivate(file);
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

// A kept statement: the query that owns it (and finalizes it when its connection closes) and,
// for reading rows straight from it, the columns of its rows as a record without values.
struct Kept {
    QSqlQuery query;
    QStringList raw;   // the column names as the statement gives them
    QStringList names; // as the driver names the fields (without double quotes)
    QSqlRecord shape;
};

QHash<QString, std::shared_ptr<Kept>> &kept()
{
    thread_local QHash<QString, std::shared_ptr<Kept>> statements;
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
static Kept *kept_statement(const QSqlDatabase &d, const QString &statement, const Params &params)
{
    sqlite3 *h = handle_of(d);
    if (!h)
        return nullptr;
    QHash<QString, std::shared_ptr<Kept>> &cache = kept();
    const QString key = kept_key(d.connectionName(), statement);
    auto it = cache.find(key);
    if (it != cache.end()) {
        sqlite3_stmt *st = statement_of(it.value()->query);
        if (!st || sqlite3_db_handle(st) != h || it.value()->query.driver() != d.driver()) {
            cache.erase(it);
            it = cache.end();
        }
    }
    if (it == cache.end()) {
        QSqlQuery q(d);
        // Read forward only: a scrollable query sets up (and tears down again) a cache of 128
        // rows of values on every run, which for a rule's row of some fifty columns costs more
        // than reading the row.
        q.setForwardOnly(true);
        if (!q.prepare(statement))
            return nullptr;
        sqlite3_stmt *st = statement_of(q);
        if (!st || sqlite3_bind_parameter_count(st) != int(params.size()))
            return nullptr;
        if (cache.size() >= kKeptStatements)
            cache.clear();
        it = cache.insert(key, std::make_shared<Kept>(Kept{std::move(q), {}, {}, {}}));
    }
    Kept *k = it.value().get();
    sqlite3_stmt *st = statement_of(k->query);
    if (sqlite3_bind_parameter_count(st) != int(params.size()))
        return nullptr;
    return k;
}

static void forget_kept(const QString &connection)
{
    QHash<QString, std::shared_ptr<Kept>> &cache = kept();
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
    // The last connection to close copies the log into the file and removes it: the program's
    // own, not a background copier that outlives it.
    checkpoint_wait();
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
    if (Kept *k = kept_statement(d, statement, params)) {
        const bool ok = bind_and_run(k->query, params, error);
        k->query.finish();
        return ok;
    }
    QSqlQuery q(d);
    return exec(q, statement, params, error);
}

// ---- rows read straight from a kept statement ------------------------------------------------
//
// A query builds a description of every column (name, declared type, table) each time it runs
// and keeps its values in a cache of its own; for the one row of a rule or plan, with some
// fifty columns, that costs several times the reading.  The first row is therefore read from
// the kept statement itself, with the parameters bound and the values taken as the driver takes
// them, and the query owning the statement stays the one that finalizes it.

namespace {

// The parameters bound as the driver binds them; false when a name is none of the statement's
// placeholders (the query then runs it, binding as it does).
bool bind_direct(sqlite3_stmt *st, const Params &params)
{
    for (auto it = params.cbegin(); it != params.cend(); ++it) {
        const QByteArray name =
            (it.key().startsWith(QLatin1Char(':')) ? it.key() : QLatin1Char(':') + it.key()).toUtf8();
        const int i = sqlite3_bind_parameter_index(st, name.constData());
        if (i <= 0)
            return false;
        const QVariant &v = it.value();
        int rc = SQLITE_OK;
        bool null = v.isNull();
        switch (v.typeId()) {
        case QMetaType::QString:
            null = null || static_cast<const QString *>(v.constData())->isNull();
            break;
        case QMetaType::QByteArray:
            null = null || static_cast<const QByteArray *>(v.constData())->isNull();
            break;
        case QMetaType::QDateTime:
            null = null || !v.toDateTime().isValid();
            break;
        case QMetaType::QDate:
            null = null || !v.toDate().isValid();
            break;
        case QMetaType::QTime:
            null = null || !v.toTime().isValid();
            break;
        case QMetaType::QUuid:
            null = null || v.toUuid().isNull();
            break;
        default:
            break;
        }
        if (null) {
            rc = sqlite3_bind_null(st, i);
        } else {
            switch (v.typeId()) {
            case QMetaType::QByteArray: {
                const QByteArray *b = static_cast<const QByteArray *>(v.constData());
                rc = sqlite3_bind_blob(st, i, b->constData(), int(b->size()), SQLITE_TRANSIENT);
                break;
            }
            case QMetaType::Int:
            case QMetaType::Bool:
                rc = sqlite3_bind_int(st, i, v.toInt());
                break;
            case QMetaType::Double:
                rc = sqlite3_bind_double(st, i, v.toDouble());
                break;
            case QMetaType::UInt:
            case QMetaType::LongLong:
                rc = sqlite3_bind_int64(st, i, v.toLongLong());
                break;
            case QMetaType::QString: {
                const QString *t = static_cast<const QString *>(v.constData());
                rc = sqlite3_bind_text16(st, i, t->utf16(), int(t->size() * 2), SQLITE_TRANSIENT);
                break;
            }
            case QMetaType::QDateTime: {
                const QString t = v.toDateTime().toString(Qt::ISODateWithMs);
                rc = sqlite3_bind_text16(st, i, t.utf16(), int(t.size() * 2), SQLITE_TRANSIENT);
                break;
            }
            case QMetaType::QTime: {
                const QString t = v.toTime().toString(QStringLiteral("hh:mm:ss.zzz"));
                rc = sqlite3_bind_text16(st, i, t.utf16(), int(t.size() * 2), SQLITE_TRANSIENT);
                break;
            }
            default: {
                const QString t = v.toString();
                rc = sqlite3_bind_text16(st, i, t.utf16(), int(t.size() * 2), SQLITE_TRANSIENT);
                break;
            }
            }
        }
        if (rc != SQLITE_OK)
            return false;
    }
    return true;
}

// A column of the current row as the driver gives it: whole numbers as 64-bit integers, other
// numbers as doubles, NULL as a null text.
QVariant column_value(sqlite3_stmt *st, int i)
{
    switch (sqlite3_column_type(st, i)) {
    case SQLITE_INTEGER:
        return QVariant(qint64(sqlite3_column_int64(st, i)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(st, i));
    case SQLITE_NULL:
        return QVariant(QMetaType::fromType<QString>());
    case SQLITE_BLOB:
        return QVariant(QByteArray(static_cast<const char *>(sqlite3_column_blob(st, i)), sqlite3_column_bytes(st, i)));
    default: {
        // Text is stored as UTF-8 and converted here, which is quicker than SQLite's own
        // conversion.  Both read well-formed UTF-8 alike; they differ on faulty bytes (and
        // SQLite also reads U+FFFE and U+FFFF as U+FFFD), so a text whose conversion shows a
        // replacement character, or either of those, is converted by SQLite after all, as the
        // driver has it converted.
        const auto *utf8 = reinterpret_cast<const char *>(sqlite3_column_text(st, i));
        const int n = sqlite3_column_bytes(st, i);
        if (utf8 && n > 0) {
            if (std::all_of(utf8, utf8 + n, [](char c) { return uchar(c) < 0x80; }))
                return QVariant(QString::fromLatin1(utf8, n));
            if (!QByteArrayView(utf8, n).startsWith("\xEF\xBB\xBF")) {
                const QString t = QString::fromUtf8(utf8, n);
                if (std::none_of(t.cbegin(), t.cend(), [](QChar c) { return c.unicode() >= 0xFFFD; }))
                    return QVariant(t);
            }
        }
        const void *text = sqlite3_column_text16(st, i);
        return QVariant(QString(static_cast<const QChar *>(text), sqlite3_column_bytes16(st, i) / 2));
    }
    }
}

QString column_name(sqlite3_stmt *st, int i)
{
    const void *name = sqlite3_column_name16(st, i);
    return name ? QString::fromUtf16(static_cast<const char16_t *>(name)) : QString();
}

// The type a column's declared type gives its field, as the driver names it.
QMetaType declared_type(sqlite3_stmt *st, int i)
{
    const void *decl = sqlite3_column_decltype16(st, i);
    if (!decl)
        return QMetaType();
    const QString t = QString::fromUtf16(static_cast<const char16_t *>(decl)).toLower();
    if (t == QLatin1String("integer") || t == QLatin1String("int"))
        return QMetaType::fromType<int>();
    if (t == QLatin1String("double") || t == QLatin1String("float") || t == QLatin1String("real") ||
        t.startsWith(QLatin1String("numeric")))
        return QMetaType::fromType<double>();
    if (t == QLatin1String("blob"))
        return QMetaType::fromType<QByteArray>();
    if (t == QLatin1String("boolean") || t == QLatin1String("bool"))
        return QMetaType::fromType<bool>();
    return QMetaType::fromType<QString>();
}

// The kept names and record of the statement's columns, made again when they changed (a table
// altered since it was prepared).
void row_shape(Kept &k, sqlite3_stmt *st)
{
    const int n = sqlite3_column_count(st);
    bool same = k.raw.size() == n;
    for (int i = 0; same && i < n; ++i) {
        const void *name = sqlite3_column_name16(st, i);
        same = name && QStringView(static_cast<const char16_t *>(name)) == k.raw.at(i);
    }
    if (same)
        return;
    k.raw.clear();
    k.names.clear();
    k.shape.clear();
    for (int i = 0; i < n; ++i) {
        const QString raw = column_name(st, i);
        const QString name = QString(raw).remove(QLatin1Char('"'));
        const void *table = sqlite3_column_table_name16(st, i);
        k.raw << raw;
        k.names << name;
        k.shape.append(QSqlField(
            name, declared_type(st, i),
            table ? QString::fromUtf16(static_cast<const char16_t *>(table)).remove(QLatin1Char('"')) : QString()));
    }
}

// Runs the kept statement straight with the parameters bound, onrow reading the row it gives.
// Answers whether it could (else the caller runs the query); ok tells whether the step went
// well, and error why not.
bool step_direct(Kept &k, const Params &params, const std::function<void(sqlite3_stmt *)> &onrow, bool &ok,
                 QString *error)
{
    sqlite3_stmt *st = statement_of(k.query);
    if (!st)
        return false;
    if (!bind_direct(st, params)) {
        sqlite3_clear_bindings(st);
        return false;
    }
    const int rc = sqlite3_step(st);
    if (rc == SQLITE_ROW && onrow)
        onrow(st);
    // Reset at once: the statement holds no read lock, cursor or bound text between runs.
    const int reset = sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    ok = rc == SQLITE_ROW || rc == SQLITE_DONE;
    if (!ok && error)
        *error = handle_error(sqlite3_db_handle(st), QStringLiteral("Unable to fetch row"),
                              reset != SQLITE_OK ? reset : rc, QSqlError::ConnectionError)
                     .text();
    return true;
}

} // namespace

QVariant scalar(const QSqlDatabase &d, const QString &statement, const Params &params)
{
    if (Kept *k = kept_statement(d, statement, params)) {
        QVariant v;
        bool ok = false;
        if (step_direct(*k, params, [&](sqlite3_stmt *st) { if (sqlite3_column_count(st) > 0) v = column_value(st, 0); }, ok, nullptr))
            return v;
        if (bind_and_run(k->query, params, nullptr) && k->query.next())
            v = k->query.value(0);
        k->query.finish();
        return v;
    }
    QSqlQuery q(d);
    if (exec(q, statement, params) && q.next())
        return q.value(0);
    return {};
}

// The first row of a kept statement read straight from its handle by read(); true when that
// answered (ok then says whether the statement ran), false when the query must do it.
static bool first_row_direct(Kept *k, const Params &params, QString *error, bool &ok,
                      const std::function<void(Kept &, sqlite3_stmt *)> &read)
{
    ok = false;
    return k && step_direct(*k, params, [&](sqlite3_stmt *st) { row_shape(*k, st); read(*k, st); }, ok, error);
}

bool first_row(const QSqlDatabase &d, const QString &statement, const Params &params, QSqlRecord &row,
               QString *error)
{
    row.clear();
    if (error)
        error->clear();
    if (Kept *k = kept_statement(d, statement, params)) {
        bool ok = false;
        if (first_row_direct(k, params, error, ok, [&](Kept &kept, sqlite3_stmt *st) {
                row = kept.shape;
                for (int i = 0; i < int(row.count()); ++i)
                    row.setValue(i, column_value(st, i));
            }))
            return ok;
        ok = bind_and_run(k->query, params, error);
        if (ok && k->query.next())
            row = k->query.record();
        k->query.finish();
        return ok;
    }
    QSqlQuery q(d);
    if (!exec(q, statement, params, error))
        return false;
    if (q.next())
        row = q.record();
    return true;
}

int Row::indexOf(QLatin1String name, int from) const
{
    // Names that differ in length differ regardless of case (case is folded letter by letter);
    // the same spelling is asked first, as it is the cheaper question.
    for (int i = qMax(0, from); i < names.size(); ++i) {
        const QString &n = names.at(i);
        if (n.size() == name.size() && (n == name || n.compare(name, Qt::CaseInsensitive) == 0))
            return i;
    }
    return -1;
}

QVariant Row::value(QLatin1String name) const
{
    const int i = indexOf(name);
    return i < 0 ? QVariant() : values.at(i);
}

bool first_row(const QSqlDatabase &d, const QString &statement, const Params &params, Row &row, QString *error)
{
    row = Row();
    if (error)
        error->clear();
    bool ok = false;
    if (first_row_direct(kept_statement(d, statement, params), params, error, ok, [&](Kept &kept, sqlite3_stmt *st) {
            row.names = kept.names;
            row.values.reserve(row.names.size());
            for (int i = 0; i < int(row.names.size()); ++i)
                row.values.append(column_value(st, i));
        }))
        return ok;
    QSqlRecord record;
    if (!first_row(d, statement, params, record, error))
        return false;
    for (int i = 0; i < record.count(); ++i) {
        row.names << record.fieldName(i);
        row.values << record.value(i);
    }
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
