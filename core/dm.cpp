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
    return sql::open(TDM::base_connection(), app_dir() + QStringLiteral("qx.sdb"));
}

bool db_opendata()
{
    return sql::open(TDM::data_connection(), app_dir() + QStringLiteral("data.sdb"));
}
