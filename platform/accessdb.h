#pragma once
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>

// A database read table by table: the column names of a table, then its rows.
class TableReader {
public:
    virtual ~TableReader() = default;
    // The table's column names in their stored order; false when the table cannot be read.
    virtual bool columns(const QString &table, QStringList &names) = 0;
    // Every row of the table, the values of the named columns in the order given.
    virtual bool rows(const QString &table, const QStringList &names, QList<QVariantList> &out) = 0;
};

// A Microsoft Access file (.mdb), opened read-only.  Values are read as text; NULL as an
// invalid value.  nullptr when the file cannot be opened as an Access database here.
std::unique_ptr<TableReader> access_open(const QString &file);
