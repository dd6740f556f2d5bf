#pragma once
#include <QSqlDatabase>
#include <QString>

// The schema version of the configuration database this program writes.
inline const QString kSoftVer = QStringLiteral("3.0.13");

// base.productver as read by the version check; kept for the update check.
extern int productver;

// True when qx.sdb is current or was upgraded to the current schema.
bool db_checkver();
// Rebuilds the six configuration tables from qxmain.sql, keeping every row, in one
// transaction; on failure the database is left as it was.
bool db_upgrade(const QSqlDatabase &db, QString &error);
// Adds to the article database behind db what it lacks of the schema script it was made from
// (an older file has no indexes); its rows stay.  False when the script failed.
bool db_checkdata(const QSqlDatabase &db);
bool table_copysql(const QSqlDatabase &db, const QString &table, QString &statement);
