#pragma once
#include <QSet>
#include <QSqlRecord>
#include <QString>
#include <QVariant>
#include <functional>
#include <vector>

// The middle rule editor's data set: one row of rule_key at a time, shown in the window's
// controls.  Each control is bound to its column by a getter and a setter; a change made
// by the user marks the column, and post() writes the marked columns (and the values set
// by code) in one bound update.  Showing a row never marks anything.
class MgBinding {
public:
    explicit MgBinding(const QString &table);

    // get reads the control's value in the stored form; put shows a stored value.
    void bind(const QString &column, std::function<QVariant()> get, std::function<void(const QVariant &)> put);

    // The table can be read (its columns are known); false when the database cannot be used.
    bool open();
    bool isopen() const { return m_open; }
    void close();
    // Moves to the row of this id and shows it; false (and no current row) when it is missing.
    bool locate(qint64 id);
    // Open and on a row.
    bool current() const { return m_open && !m_row.isEmpty(); }
    qint64 id() const;
    // The stored value of a column of the current row.
    QVariant value(const QString &column) const;
    // The value of a column as the window holds it: a value set by code, else the bound
    // control's value when the user changed it, else the stored one.
    QVariant shown(const QString &column) const;
    // Shows a value in the controls bound to the column without marking it.
    void put(const QString &column, const QVariant &v);
    // True while a row is being put into the controls.
    bool loading() const { return m_loading; }

    // Edit state: a user change of the bound control of this column.
    void modified(const QString &column);
    // Edit state: a value set by code.
    void setfield(const QString &column, const QVariant &v);
    bool editing() const { return !m_dirty.isEmpty() || !m_set.isEmpty(); }

    // Writes the pending edit; false when the update failed (the edit then stays pending).
    bool post();
    // Drops the pending edit and shows the stored row again.
    void cancel();
    // Posts a pending edit and reads the row again.
    bool refresh();

private:
    struct Field {
        QString column;
        std::function<QVariant()> get;
        std::function<void(const QVariant &)> put;
    };
    bool reload();
    void show();

    QString m_table;
    QStringList m_columns;
    std::vector<Field> m_fields;
    QSqlRecord m_row;
    QSet<QString> m_dirty;
    QVariantMap m_set;
    bool m_open = false;
    bool m_loading = false;
};
