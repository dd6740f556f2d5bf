#pragma once
#include "core/sqldb.h"
#include <QAbstractTableModel>
#include <QList>
#include <QString>
#include <QVector>

// What a grid cell of articles draws of a value: its beginning, as much as a cell can show.
// Titles and links come from web pages and may be of any length; laying out all of a huge
// one for every paint would stop the window.
QString cell_text(const QString &value);
// What a grid cell shows of a yes-or-no column: a check mark for yes, nothing for no (the
// toolkit's words for them are English).
QString flag_mark(bool on);

// A condition on table list: fixed SQL text with placeholders (it begins with " where ")
// and the values bound to them.  Values never enter the text.
struct TListCondition {
    QString where;
    sql::Params params;
};

// One page of rows of table list on the article connection, keyed by id so that every
// page costs one indexed query.  Rows are held newest first.  Edits of the editable
// columns reach the database at once.
class TArticleListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    struct Column {
        QString field;
        QString caption;
        int width;
        bool readonly;
    };
    enum class Edge { None, Below, Above }; // no bound, id < edge, id > edge

    explicit TArticleListModel(QVector<Column> columns, QObject *parent = nullptr);

    const QVector<Column> &shown() const { return m_columns; }

    // Opens the rows of cond beyond edge, ordered by id ascending or descending, at most
    // limit rows (0: every row, read in chunks as the view scrolls).  Rows are always
    // shown newest first.  A failing query leaves the grid empty and answers false.
    bool open(const TListCondition &cond, Edge edge = Edge::None, qint64 edgeid = 0, bool ascending = false,
              int limit = 0, QString *error = nullptr);
    // Runs the last opening again.
    bool reopen(QString *error = nullptr);
    void clear();
    // Rows matching cond, -1 on failure.
    static qint64 count(const TListCondition &cond);

    qint64 idAt(int row) const;
    QVariant value(int row, const QString &field) const;
    // Writes the fields of one row (only title, link, actionflag, postflag) and keeps the
    // shown values in step; false when the row could not be written.
    bool update(int row, const QVariantMap &fields);
    // Drops shown rows (already deleted in the database).
    void removeShown(QList<int> rows);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;

private:
    bool load(const TListCondition &cond, Edge edge, qint64 edgeid, bool ascending, int limit,
              QVector<QVector<QVariant>> &rows, QString *error) const;

    QVector<Column> m_columns;
    QVector<QVector<QVariant>> m_rows;
    TListCondition m_cond;
    Edge m_edge = Edge::None;
    qint64 m_edgeid = 0;
    bool m_ascending = false;
    int m_limit = 0;
    bool m_opened = false;
    bool m_more = false;
};
