#pragma once
#include <QHash>
#include <QSqlRecord>
#include <QString>
#include <QVariant>

// The plan editor's view of table plan: one current row, read from the configuration
// connection, with the edits the window's controls made to it.  Moving to another row,
// posting and refreshing write the edits back with one bound UPDATE; cancelling drops
// them.  Column names come only from the row that was read.
class PlanRecord {
public:
    // Opens on the first plan in the order of the editor's tree (by group and name); false
    // when the table cannot be read.  An empty table opens without a current row.
    bool open();
    void close();
    bool isOpen() const { return m_open; }
    bool hasRow() const { return m_open && !m_row.isEmpty(); }
    QString id() const;

    // Moves to the plan (posting the edits of the row it leaves); false when there is none.
    bool locate(const QString &id);

    // The value as the controls show it (edited, else stored) and as stored.
    QVariant value(const QString &column) const;
    QVariant stored(const QString &column) const;
    QString text(const QString &column) const { return value(column).toString(); }
    void set(const QString &column, const QVariant &v);
    bool editing() const { return !m_edits.isEmpty(); }

    // Writes the edits; true when there was nothing to write or the row was written.
    bool post();
    void cancel() { m_edits.clear(); }
    // Posts, then reads the row again.
    bool refresh();

private:
    bool read(const QString &id);

    bool m_open = false;
    QSqlRecord m_row;
    QHash<QString, QVariant> m_edits; // lower-cased column -> value
};
