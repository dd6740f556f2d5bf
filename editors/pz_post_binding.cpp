/*
 * Moves one row of rule_post between the database and a set of registered controls. Controls must
 * be registered before load(), because only registered fields are shown, compared and written.
 * load() copies the row to m_row, fills the controls and records in m_shown how each one then
 * looks. post() treats a control as edited when its present look differs from m_shown, adds the
 * values queued in m_pending, and writes the differences from m_row in one UPDATE before taking a
 * new snapshot. begin() and end() hold posts back, so that several become one write.
 */
#include "editors/pz_post_binding.h"
#include "core/dm.h"
#include "core/settings.h"
#include "core/sqldb.h"
#include "core/text.h"
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSqlQuery>
#include <QSqlRecord>

PostBinding::PostBinding(QObject *parent) : QObject(parent) {}

// Column names are lowered at registration because readrow() lowers the names it reads: "URLchk"
// here and a table column of any case both meet at "urlchk" in m_row and m_shown.
void PostBinding::text(const QString &column, QLineEdit *edit) { m_fields.append({column.toLower(), Kind::Text, edit}); }
void PostBinding::memo(const QString &column, QPlainTextEdit *edit) { m_fields.append({column.toLower(), Kind::Memo, edit}); }
void PostBinding::boolean(const QString &column, QCheckBox *box) { m_fields.append({column.toLower(), Kind::Bool, box}); }
void PostBinding::choice(const QString &column, QComboBox *box) { m_fields.append({column.toLower(), Kind::Choice, box}); }

void PostBinding::number(const QString &column, QLineEdit *edit, qint64 low, qint64 high, qint64 empty)
{
    Field f{column.toLower(), Kind::Number, edit};
    f.low = low;
    f.high = high;
    // Stored whenever the text does not parse as a whole number, which covers an empty box as well
    // as stray letters.
    f.empty = empty;
    m_fields.append(f);
}

void PostBinding::radio(const QString &column, QButtonGroup *group)
{
    Field f{column.toLower(), Kind::Radio, nullptr};
    f.group = group;
    m_fields.append(f);
}

const PostBinding::Field *PostBinding::field(const QString &column) const
{
    const QString c = column.toLower();
    for (const Field &f : m_fields)
        if (f.column == c)
            return &f;
    return nullptr;
}

void PostBinding::show(const Field &f, const QVariant &v)
{
    switch (f.kind) {
    case Kind::Text:
        static_cast<QLineEdit *>(f.widget)->setText(v.toString());
        break;
    case Kind::Memo:
        static_cast<QPlainTextEdit *>(f.widget)->setPlainText(to_lf(v.toString()));
        break;
    case Kind::Bool:
        static_cast<QCheckBox *>(f.widget)->setChecked(var_bool(v));
        break;
    case Kind::Number:
        // NULL gives an empty box rather than 0, so the user can tell "not set" from zero.
        static_cast<QLineEdit *>(f.widget)->setText(v.isNull() ? QString() : QString::number(v.toLongLong()));
        break;
    case Kind::Choice: {
        auto *box = static_cast<QComboBox *>(f.widget);
        // A stored value that is not among the items makes findData() return -1, which leaves
        // nothing selected; value() then returns an invalid variant and post() leaves the column
        // alone.
        box->setCurrentIndex(box->findData(v.toString()));
        break;
    }
    case Kind::Radio: {
        // A NULL column converts to 0 here, so the button with id 0 is checked if the group has
        // one.
        QAbstractButton *b = f.group->button(v.toInt());
        if (b) {
            b->setChecked(true);
        } else {
            // No button of that value: none checked.
            const bool ex = f.group->exclusive();
            // An exclusive group does not let its checked button be unchecked, so exclusivity is
            // lifted for the loop and put back afterwards.
            f.group->setExclusive(false);
            for (QAbstractButton *x : f.group->buttons())
                x->setChecked(false);
            f.group->setExclusive(ex);
        }
        break;
    }
    }
}

// The control's value as it would be stored; invalid when the control holds none.
QVariant PostBinding::value(const Field &f) const
{
    switch (f.kind) {
    case Kind::Text:
        return static_cast<QLineEdit *>(f.widget)->text();
    case Kind::Memo:
        return to_crlf(static_cast<QPlainTextEdit *>(f.widget)->toPlainText());
    case Kind::Bool:
        return static_cast<QCheckBox *>(f.widget)->isChecked() ? 1 : 0;
    case Kind::Number: {
        const QString t = static_cast<QLineEdit *>(f.widget)->text().trimmed();
        bool ok = false;
        const qint64 n = t.toLongLong(&ok);
        if (!ok)
            return f.empty;
        // With limits 1 and 99999, "0" is stored as 1 and "120000" as 99999. A number too long for
        // 64 bits fails to parse and takes the branch above.
        return std::clamp(n, f.low, f.high);
    }
    case Kind::Choice: {
        auto *box = static_cast<QComboBox *>(f.widget);
        return box->currentIndex() < 0 ? QVariant() : QVariant(box->currentData().toString().toLongLong());
    }
    case Kind::Radio:
        return f.group->checkedId() < 0 ? QVariant() : QVariant(f.group->checkedId());
    }
    return {};
}

// The raw look of the control, without the clamping and line-end conversion of value(). Comparing
// looks keeps an untouched control out of the UPDATE even where value() would differ from the row,
// such as 0 for a NULL check box.
QVariant PostBinding::state(const Field &f) const
{
    switch (f.kind) {
    case Kind::Text:
    case Kind::Number:
        return static_cast<QLineEdit *>(f.widget)->text();
    case Kind::Memo:
        return static_cast<QPlainTextEdit *>(f.widget)->toPlainText();
    case Kind::Bool:
        return static_cast<QCheckBox *>(f.widget)->isChecked();
    case Kind::Choice:
        return static_cast<QComboBox *>(f.widget)->currentIndex();
    case Kind::Radio:
        return f.group->checkedId();
    }
    return {};
}

void PostBinding::snapshot()
{
    m_shown.clear();
    for (const Field &f : m_fields)
        m_shown.insert(f.column, state(f));
}

static bool same(const QVariant &a, const QVariant &b)
{
    // Compared as text, so the number 1 equals the string "1". NULL also equals an empty string
    // here, which is why post() tests isNull() separately.
    return a.toString() == b.toString();
}

bool PostBinding::readrow(const QString &id, QVariantMap &row) const
{
    QSqlQuery q(DM->FConnbase());
    if (!sql::exec(q, QStringLiteral("select * from rule_post where id=:id"), {{QStringLiteral(":id"), id.toLongLong()}})
        || !q.next())
        return false;
    const QSqlRecord r = q.record();
    row.clear();
    for (int i = 0; i < r.count(); ++i)
        row.insert(r.fieldName(i).toLower(), r.value(i));
    return true;
}

bool PostBinding::load(const QString &id)
{
    // Read into a local map first, so a failed read never leaves half of a new row in m_row.
    QVariantMap row;
    if (id.isEmpty() || !readrow(id, row)) {
        unload();
        return false;
    }
    m_row = row;
    m_id = id;
    m_pending.clear();
    // Filling the controls fires their change signals; handlers can ask loading() to tell this
    // from a user's edit.
    m_loading = true;
    for (const Field &f : m_fields)
        show(f, m_row.value(f.column));
    m_loading = false;
    snapshot();
    return true;
}

void PostBinding::unload()
{
    // The controls keep what they show, but with no id post() and refresh() return false and
    // cancel() changes no control.
    m_id.clear();
    m_row.clear();
    m_pending.clear();
    m_shown.clear();
}

void PostBinding::set(const QString &column, const QVariant &v)
{
    if (const Field *f = field(column)) {
        // For a column with a control, showing the value is enough: its state now differs from
        // m_shown, so post() finds it like a typed edit.
        const bool was = m_loading;
        show(*f, v);
        m_loading = was;
        return;
    }
    m_pending.insert(column.toLower(), v);
}

void PostBinding::restore(const QString &column)
{
    if (const Field *f = field(column))
        show(*f, m_row.value(f->column));
    m_pending.remove(column.toLower());
}

bool PostBinding::post(QString *error)
{
    if (!hasrow())
        return false;
    if (m_batch > 0) {
        // Inside a batch true only means that the post was noted; a failed write is reported by
        // end().
        m_batchposted = true;
        return true;
    }
    QVariantMap writes;
    for (auto it = m_pending.cbegin(); it != m_pending.cend(); ++it)
        if (!same(it.value(), m_row.value(it.key())) || m_row.value(it.key()).isNull())
            writes.insert(it.key(), it.value());
    for (const Field &f : m_fields) {
        // Only what the user (or the code through set) changed since the row was shown.
        if (state(f) == m_shown.value(f.column))
            continue;
        const QVariant v = value(f);
        // An empty text typed over NULL passes same(), so the isNull() test is what gets it
        // written.
        if (v.isValid() && (!same(v, m_row.value(f.column)) || m_row.value(f.column).isNull()))
            writes.insert(f.column, v);
    }
    QStringList sets;
    sql::Params params;
    for (auto it = writes.cbegin(); it != writes.cend(); ++it) {
        // Only names read from the table's own row reach the statement.
        if (!m_row.contains(it.key()) || it.key() == QLatin1String("id"))
            continue;
        // The placeholder number is the count of assignments so far, giving :v0, :v1 and so on
        // without gaps even when a column is skipped.
        const QString p = QStringLiteral(":v%1").arg(sets.size());
        sets << it.key() + QLatin1Char('=') + p;
        params.insert(p, it.value());
    }
    if (!sets.isEmpty()) {
        params.insert(QStringLiteral(":id"), m_id.toLongLong());
        QString e;
        if (!sql::exec(DM->FConnbase(),
                       QStringLiteral("update rule_post set %1 where id=:id").arg(sets.join(QLatin1Char(','))), params,
                       &e)) {
            // Nothing was written: the edits stay pending, shown as typed.
            if (error)
                *error = e;
            return false;
        }
        for (auto it = writes.cbegin(); it != writes.cend(); ++it)
            if (m_row.contains(it.key()))
                m_row.insert(it.key(), it.value());
    }
    // Reached also when nothing differed: an edit typed back to the stored value stops counting as
    // one.
    m_pending.clear();
    snapshot();
    return true;
}

bool PostBinding::end(QString *error)
{
    if (m_batch > 0)
        --m_batch;
    if (m_batch > 0 || !m_batchposted)
        return true;
    // Cleared before post(), which writes for real now because m_batch is 0.
    m_batchposted = false;
    return post(error);
}

void PostBinding::cancel()
{
    m_pending.clear();
    if (!hasrow())
        return;
    m_loading = true;
    for (const Field &f : m_fields)
        show(f, m_row.value(f.column));
    m_loading = false;
    snapshot();
}

bool PostBinding::refresh()
{
    QVariantMap row;
    if (!hasrow() || !readrow(m_id, row))
        return false;
    // m_shown is left as it was, so edits made before the refresh still differ from it and go out
    // with the next post().
    m_row = row;
    return true;
}
