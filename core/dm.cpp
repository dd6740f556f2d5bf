#include "core/dm.h"
#include "core/appdir.h"
#include "core/sqldb.h"
#include <QSqlQueryModel>

TDM *TDM::s_instance = nullptr;
TDM *DM = nullptr;

TDM::TDM(QObject *parent) : QObject(parent)
{
    s_instance = this;
    DM = this;
    FQwork = new QSqlQueryModel(this);
    sql::db(base_connection());
    sql::db(data_connection());
}

TDM::~TDM()
{
    delete FQwork;
    FQwork = nullptr;
    sql::close(base_connection());
    sql::close(data_connection());
    if (s_instance == this) {
        s_instance = nullptr;
        DM = nullptr;
    }
}

TDM *TDM::instance() { return s_instance; }

QSqlDatabase TDM::FConnbase() const { return sql::db(base_connection()); }
QSqlDatabase TDM::FconnData() const { return sql::db(data_connection()); }

bool db_openbase()
{
    // The settings and rules hold passwords and cookies: no other local user reads them.
    file_keepprivate(app_dir() + QStringLiteral("qx.sdb"));
    return sql::open(TDM::base_connection(), app_dir() + QStringLiteral("qx.sdb"));
}

bool db_opendata()
{
    file_keepprivate(app_dir() + QStringLiteral("data.sdb"));
    if (!sql::open(TDM::data_connection(), app_dir() + QStringLiteral("data.sdb")))
        return false;
    // The article table grows to millions of rows, and every list run looks up and inserts
    // hashes at random places of its indexes: the pages are read through a memory map rather
    // than copied in by a read call each, and more of them stay cached between runs.
    const QSqlDatabase d = sql::db(TDM::data_connection());
    sql::exec(d, QStringLiteral("PRAGMA mmap_size=268435456"));
    sql::exec(d, QStringLiteral("PRAGMA cache_size=-32768"));
    // Every article changes its row a few times, each change a commit of a few pages.  With a
    // write-ahead log a commit appends those pages and syncs once; a rollback journal costs a file
    // made, synced, and deleted, and the file synced twice besides.  Every commit is still synced
    // before it counts (a power cut keeps it), and a killed program's log is taken in at the next
    // start.  The log is copied into the file whenever it passes 1000 pages and when the
    // connection closes.
    sql::exec(d, QStringLiteral("PRAGMA journal_mode=WAL"));
    sql::exec(d, QStringLiteral("PRAGMA synchronous=FULL"));
    return true;
}
