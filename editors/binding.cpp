#include "editors/binding.h"
#include "core/dm.h"
#include "core/saverefusal.h"
#include "core/settings.h"
#include "core/sqldb.h"
#include "core/text.h"
#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSqlQuery>
#include <QTextDocument>
#include <algorithm>

static QSqlDatabase base_db() { return sql::db(TDM::base_connection()); }

QString memo_plain(const QPlainTextEdit *memo)
{
    // The raw text parts the lines by paragraph separators and leaves every other character
    // as it was typed.
    QString t = memo->document()->toRawText();
    t.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return t;
}

void edit_droplinebreaks(QLineEdit *edit)
{
    QString t = edit->text();
    if (!t.contains(QLatin1Char('\n')) && !t.contains(QLatin1Char('\r')))
        return;
    const int at = edit->cursorPosition();
    const int before = int(t.left(at).count(QLatin1Char('\n')) + t.left(at).count(QLatin1Char('\r')));
    t.remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
    edit->setText(t);
    edit->setCursorPosition(at - before);
}

bool field_left(const QEvent *e)
{
    if (e->type() != QEvent::FocusOut)
        return false;
    // Nor is a field left when its window stops being the active one (a box or another
    // window comes forward, a menu closes before the window system has given the activation
    // back): the focus returns to the field with the window.
    const Qt::FocusReason why = static_cast<const QFocusEvent *>(e)->reason();
    return why != Qt::PopupFocusReason && why != Qt::ActiveWindowFocusReason;
}

RowBinding::RowBinding(const QString &table, const QString &key) : m_table(table), m_key(key) {}

void RowBinding::add(Field f)
{
    f.column = f.column.toLower();
    m_fields.push_back(std::move(f));
}

void RowBinding::bind(const QString &column, std::function<QVariant()> get, std::function<void(const QVariant &)> put)
{
    add({column, Kind::Custom, std::move(get), std::move(put), nullptr});
}

void RowBinding::text(const QString &column, QLineEdit *edit)
{
    add({column, Kind::Text, [edit] { return QVariant(edit->text()); },
         [edit](const QVariant &v) { edit->setText(v.toString()); }, [edit] { return QVariant(edit->text()); }});
}

void RowBinding::memo(const QString &column, QPlainTextEdit *edit)
{
    add({column, Kind::Memo, [edit] { return QVariant(to_crlf(memo_plain(edit))); },
         [edit](const QVariant &v) { edit->setPlainText(to_lf(v.toString())); },
         [edit] { return QVariant(memo_plain(edit)); }});
}

void RowBinding::boolean(const QString &column, QCheckBox *box)
{
    add({column, Kind::Bool, [box] { return QVariant(box->isChecked() ? 1 : 0); },
         [box](const QVariant &v) { box->setChecked(var_bool(v)); }, [box] { return QVariant(box->isChecked()); }});
}

void RowBinding::number(const QString &column, QLineEdit *edit, qint64 low, qint64 high, qint64 empty)
{
    add({column, Kind::Number,
         [edit, low, high, empty] {
             bool ok = false;
             const qint64 n = edit->text().trimmed().toLongLong(&ok);
             return QVariant(ok ? std::clamp(n, low, high) : empty);
         },
         [edit](const QVariant &v) { edit->setText(v.isNull() ? QString() : QString::number(v.toLongLong())); },
         [edit] { return QVariant(edit->text()); }});
}

void RowBinding::choice(const QString &column, QComboBox *box)
{
    add({column, Kind::Choice,
         [box] {
             return box->currentIndex() < 0 ? QVariant() : QVariant(box->currentData().toString().toLongLong());
         },
         [box](const QVariant &v) { box->setCurrentIndex(box->findData(v.toString())); },
         [box] { return QVariant(box->currentIndex()); }});
}

void RowBinding::radio(const QString &column, QButtonGroup *group)
{
    add({column, Kind::Radio, [group] { return group->checkedId() < 0 ? QVariant() : QVariant(group->checkedId()); },
         [group](const QVariant &v) {
             if (QAbstractButton *b = group->button(v.toInt())) {
                 b->setChecked(true);
                 return;
             }
             // No button of that value: none checked.
             const bool ex = group->exclusive();
             group->setExclusive(false);
             for (QAbstractButton *x : group->buttons())
                 x->setChecked(false);
             group->setExclusive(ex);
         },
         [group] { return QVariant(group->checkedId()); }});
}

bool RowBinding::open()
{
    close();
    m_columns = sql::columns(base_db(), m_table);
    m_open = !m_columns.isEmpty();
    return m_open;
}

void RowBinding::close()
{
    m_open = false;
    m_columns.clear();
    unload();
}

void RowBinding::unload()
{
    m_row = QSqlRecord();
    m_keyvalue = 0;
    m_dirty.clear();
    m_set.clear();
    m_shownstate.clear();
    m_batch = 0;
    m_batchposted = false;
}

qint64 RowBinding::id() const { return current() ? m_keyvalue : 0; }

QVariant RowBinding::value(const QString &column) const
{
    return current() && m_row.indexOf(column) >= 0 ? m_row.value(column) : QVariant();
}

bool RowBinding::reload()
{
    if (!m_open) {
        m_row = QSqlRecord();
        return false;
    }
    QSqlQuery q(base_db());
    // The table and key names are fixed names of the editors, never values.
    if (!sql::exec(q, QStringLiteral("select * from %1 where %2=:id").arg(m_table, m_key),
                   {{QStringLiteral(":id"), m_keyvalue}})) {
        // The database did not answer (another program holds it): the row is still the one
        // the window shows and edits, as it was last read or written.
        m_error = q.lastError();
        return false;
    }
    if (!q.next()) {
        // The row is gone.
        m_row = QSqlRecord();
        return false;
    }
    m_row = q.record();
    return true;
}

void RowBinding::show()
{
    m_loading = true;
    for (const Field &f : m_fields)
        if (f.put)
            f.put(value(f.column));
    m_loading = false;
    snapshot();
}

void RowBinding::snapshot()
{
    m_shownstate.clear();
    for (const Field &f : m_fields)
        if (f.state)
            m_shownstate.insert(f.column, f.state());
}

bool RowBinding::locate(qint64 rid)
{
    unload();
    if (!m_open)
        return false;
    QSqlQuery q(base_db());
    if (sql::exec(q, QStringLiteral("select * from %1 where %2=:id").arg(m_table, m_key), {{QStringLiteral(":id"), rid}}) &&
        q.next()) {
        m_row = q.record();
        m_keyvalue = rid;
    }
    show();
    return current();
}

bool RowBinding::edited(const Field &f) const
{
    if (m_dirty.contains(f.column))
        return true;
    return f.state && f.state() != m_shownstate.value(f.column);
}

bool RowBinding::editing() const
{
    if (!current())
        return false;
    if (!m_dirty.isEmpty() || !m_set.isEmpty())
        return true;
    return std::any_of(m_fields.cbegin(), m_fields.cend(), [this](const Field &f) { return f.state && edited(f); });
}

void RowBinding::modified(const QString &column)
{
    if (current() && !m_loading) {
        const QString c = column.toLower();
        m_dirty.insert(c);
        // The user's newer value wins over an older one set by code.
        m_set.remove(c);
    }
}

QVariant RowBinding::shown(const QString &column) const
{
    if (!current())
        return QVariant();
    const QString c = column.toLower();
    if (m_set.contains(c))
        return m_set.value(c);
    for (const Field &f : m_fields)
        if (f.column == c && f.get && edited(f))
            return f.get();
    return value(column);
}

void RowBinding::put(const QString &column, const QVariant &v)
{
    const QString c = column.toLower();
    const bool was = m_loading;
    m_loading = true;
    for (const Field &f : m_fields)
        if (f.column == c && f.put)
            f.put(v);
    m_loading = was;
    for (const Field &f : m_fields)
        if (f.column == c && f.state)
            m_shownstate.insert(c, f.state());
}

void RowBinding::restore(const QString &column)
{
    const QString c = column.toLower();
    m_set.remove(c);
    m_dirty.remove(c);
    put(column, value(column));
}

void RowBinding::setfield(const QString &column, const QVariant &v)
{
    if (!current())
        return;
    const QString c = column.toLower();
    for (const Field &f : m_fields)
        if (f.column == c && f.state) {
            // The control shows the value; it differs from the shown state, so it is written.
            const bool was = m_loading;
            f.put(v);
            m_loading = was;
            return;
        }
    m_set.insert(c, v);
    m_dirty.remove(c);
}

// Stored "1" and written 1 are the same value; NULL is never the same as a value.
static bool same(const QVariant &stored, const QVariant &v)
{
    return !stored.isNull() && stored.toString() == v.toString();
}

QVariantMap RowBinding::writes() const
{
    QVariantMap values;
    for (const Field &f : m_fields)
        if (f.get && edited(f)) {
            const QVariant v = f.get();
            if (v.isValid())
                values.insert(f.column, v);
        }
    for (auto it = m_set.cbegin(); it != m_set.cend(); ++it)
        values.insert(it.key(), it.value());
    QVariantMap out;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        if (!same(value(it.key()), it.value()))
            out.insert(it.key(), it.value());
    return out;
}

bool RowBinding::post(QString *error)
{
    if (!current())
        return true;
    if (m_batch > 0) {
        m_batchposted = true;
        return true;
    }
    const QVariantMap values = writes();
    QStringList sets;
    sql::Params p;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        // Column names come from the table itself, as it spells them; values are bound.
        const auto col = std::find_if(m_columns.cbegin(), m_columns.cend(),
                                      [&](const QString &c) { return c.compare(it.key(), Qt::CaseInsensitive) == 0; });
        if (col == m_columns.cend() || it.key() == QLatin1String("id"))
            continue;
        const QString name = QStringLiteral(":v%1").arg(sets.size());
        sets << *col + QLatin1Char('=') + name;
        p.insert(name, it.value());
    }
    if (!sets.isEmpty()) {
        p.insert(QStringLiteral(":id"), id());
        QSqlDatabase d = base_db();
        // A transaction of the caller's own takes the statement in; else it has one of its own.
        const bool intx = sql::in_transaction(d);
        const bool own = !intx && d.transaction();
        QSqlQuery q(d);
        bool ok = (intx || own) &&
                  sql::exec(q, QStringLiteral("update %1 set %2 where %3=:id").arg(m_table, sets.join(QLatin1Char(',')), m_key), p);
        m_error = ok ? QSqlError() : (q.lastError().isValid() ? q.lastError() : d.lastError());
        q = QSqlQuery(d);
        if (ok && own && !d.commit()) {
            ok = false;
            m_error = d.lastError();
        }
        if (!ok) {
            if (own)
                d.rollback();
            // Nothing was written: the edits stay pending, shown as typed.
            if (error)
                *error = m_error.text();
            return false;
        }
    }
    m_dirty.clear();
    m_set.clear();
    if (!sets.isEmpty()) {
        // The row holds what was written, also when it cannot be read back at once.
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            if (const int i = m_row.indexOf(it.key()); i >= 0 && it.key() != QLatin1String("id"))
                m_row.setValue(i, it.value());
        reload();
    }
    snapshot();
    return true;
}

bool RowBinding::save(const QString &what)
{
    if (post())
        return true;
    report_refused(what, m_error);
    return false;
}

void RowBinding::begin()
{
    ++m_batch;
    if (m_batch == 1)
        m_batchposted = false;
}

bool RowBinding::end(QString *error)
{
    if (m_batch > 0)
        --m_batch;
    if (m_batch > 0 || !m_batchposted)
        return true;
    m_batchposted = false;
    return post(error);
}

void RowBinding::cancel()
{
    if (!current() || !editing())
        return;
    m_dirty.clear();
    m_set.clear();
    // The row as last read or written is the stored one: showing it again asks nothing of the
    // database, which another program may hold while the window closes.
    show();
}

bool RowBinding::refresh()
{
    if (!current())
        return false;
    if (!post())
        return false;
    return reload();
}
