#pragma once
#include <QSqlError>
#include <QList>
#include <QString>
#include <QStringList>


// Groups of plans and rules (table glist) and their items (tables plan, rule_c,
// rule_key, rule_post), on the configuration connection.  Every statement binds its
// values; table and column names come only from the fixed kinds below.  Database
// failures are swallowed: the routines answer empty texts or false.

// The data of every group-tree node: its group id and its item id ("0" on a group node).
struct TNData {
    QString Gid;
    QString id;
};

// "plan" -> "plan", "cj" -> "rule_c", "key" -> "rule_key", "post" -> "rule_post"
// (kind lower-cased); empty for any other kind.
QString kind_table(const QString &kind);
// The item last edited in the kind's editor (rdatabase.recplan, reccj, recmg, recpost); 0 otherwise.
int kind_recitem(const QString &kind);

// Every "'" doubled.  Kept for texts that go into rule files and older callers; statements bind.
QString sql_quote(const QString &text);

// The value, or the first of value(1) ... value(1000) that no row of the table holds in column.
QString unique_value(const QString &table, const QString &value, const QString &column);
// The same among the groups of one kind.
QString unique_groupname(const QString &kind, const QString &name);

struct GroupRow {
    QString gid;
    QString name;
};
struct ItemRow {
    QString gid;
    QString id;
    QString name;
    QString gname;
};

// Moves items whose g_id names no group of the kind into the kind's last group.
void grouptree_adopt(const QString &kind);
// The kind's groups by g_id.
QList<GroupRow> grouptree_groups(const QString &kind);
// The kind's items that lie in a group, by g_id and name, with their group's name.
QList<ItemRow> grouptree_items(const QString &kind);

// A new group named uniquely from name; its g_id, empty on failure.  The kind is stored as given.
QString group_add(const QString &kind, const QString &name);
// A new item "新建项" (made unique) in the group; its id, empty on failure.
QString item_add(const QString &kind, const QString &gid, QString *name = nullptr);
// A copy of the item named uniquely from caption ("新建项" when empty); its id, empty on failure.
QString item_copy(const QString &kind, const QString &sourceid, const QString &caption, QString *name = nullptr);
bool item_rename(const QString &kind, const QString &id, const QString &name);
bool group_rename(const QString &gid, const QString &name);
bool item_move(const QString &kind, const QString &id, const QString &gid);
bool item_delete(const QString &kind, const QString &id, QSqlError *error = nullptr);
// Deletes the group when it holds no item of any kind; false otherwise.
bool group_delete(const QString &gid, QSqlError *error = nullptr);
bool group_isempty(const QString &gid);

// Id lists: ",12,15," (membership: ",id," found without regard to case).
bool idlist_has(const QString &list, const QString &id);
// The remembered plan selection ",12,15" (no closing comma) as its ids.
QStringList recplansel_ids(const QString &recplansel);
