#pragma once
#include <QSet>
#include <QSqlError>
#include <QSqlRecord>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QEvent;
class QLineEdit;
class QPlainTextEdit;

// An editor's view of one row of its table on the configuration connection: the row is read
// whole and shown in the window's controls, the edits made to it are tracked, and post()
// writes them with one bound UPDATE inside one transaction, so a save is written whole or not
// at all.  Column names come only from the table itself; values are always bound.
//
// A control is bound to its column by a getter (the control's value in the stored form) and
// a setter (shows a stored value).  An edit is one of:
//  - a column the window marks with modified() when the user changed its control;
//  - a control bound with a state (the typed helpers below): it counts as edited when what
//    it shows differs from what it showed when the row was shown (snapshot());
//  - a value set by code with setfield().
// Showing a row never makes an edit: a NULL column shown as the control's default stays NULL
// until the user changes it.  A post writes only what differs from the stored row (a NULL
// column is always written) and then reads the row again.
// The text of a plain-text box as typed, with LF line ends.  QPlainTextEdit::toPlainText()
// turns no-break spaces into blanks and line separators into line breaks; a stored text
// keeps them (rules are matched against pages that hold them).
QString memo_plain(const QPlainTextEdit *memo);
// A name box is one line of a line list (item, page, cleanup group names): line breaks pasted
// into it are dropped, as a one-line box of a web page drops them.  Call it on textEdited.
void edit_droplinebreaks(QLineEdit *edit);
// The focus left a field for another control: the field's exit check or save is due.  A menu
// opened over it (a tag button's list, its own context menu) takes the keyboard only while
// it is open and gives it back: the field is not left, and a check run then would put its
// message over the menu and close it before an entry could be chosen.
bool field_left(const QEvent *e);

class RowBinding {
public:
    // key: the column that names a row ("id"; "rowid" for a table of one row without ids).
    explicit RowBinding(const QString &table, const QString &key = QStringLiteral("id"));

    // get reads the control's value in the stored form; put shows a stored value.  Without
    // a getter the column is shown only; without a setter it is written only.
    void bind(const QString &column, std::function<QVariant()> get, std::function<void(const QVariant &)> put);

    // Controls that mark themselves: an edit is a difference from the shown state.
    void text(const QString &column, QLineEdit *edit);
    // Multi-line texts are stored with CR LF line ends and shown with LF.
    void memo(const QString &column, QPlainTextEdit *edit);
    // Stored as 1 and 0.
    void boolean(const QString &column, QCheckBox *box);
    // A whole number in a text box: an empty box stores `empty`, values are kept in [low, high].
    void number(const QString &column, QLineEdit *edit, qint64 low, qint64 high, qint64 empty);
    // A drop-down whose item data are the stored values.
    void choice(const QString &column, QComboBox *box);
    // Radio buttons whose group ids are the stored values; none checked for any other value.
    void radio(const QString &column, QButtonGroup *group);

    // The table can be read (its columns are known); false when the database cannot be used.
    bool open();
    bool isopen() const { return m_open; }
    void close();
    // Moves to the row of this id, dropping the edits of the row it leaves, and shows it;
    // false (and no current row) when it is missing.
    bool locate(qint64 id);
    // Leaves the row: no current row, nothing pending.
    void unload();
    // Open and on a row.
    bool current() const { return m_open && !m_row.isEmpty(); }
    qint64 id() const;
    // The stored value of a column of the current row.
    QVariant value(const QString &column) const;
    // The value of a column as the window holds it: a value set by code, else the bound
    // control's value when it was edited, else the stored one.
    QVariant shown(const QString &column) const;
    // Shows a value in the controls bound to the column without making it an edit.
    void put(const QString &column, const QVariant &v);
    // Shows the stored value of the column again and drops its pending value.
    void restore(const QString &column);
    // True while a row is being put into the controls.
    bool loading() const { return m_loading; }
    // Takes what the controls show now as the row's shown state: later changes are edits.
    void snapshot();

    // Edit state: a user change of the bound control of this column.
    void modified(const QString &column);
    // A value set by code, written at the next post.  A control bound with a state shows it
    // (its difference from the shown state makes the edit); any other column keeps it pending.
    void setfield(const QString &column, const QVariant &v);
    bool editing() const;

    // Writes the pending edits; true when there was nothing to write or they were written.
    // On failure nothing is written and the edits stay pending; error tells why.
    bool post(QString *error = nullptr);
    // Writes the pending edits, or tells the user why the database refused them (what: the
    // program's words for what was not saved) and keeps them pending, shown as typed.
    bool save(const QString &what);
    // The database's answer to the last refused write.
    QSqlError lasterror() const { return m_error; }
    // Posts made between begin() and end() are written together by end(), as one statement;
    // end() is true when there was nothing to write or it was written.
    void begin();
    bool end(QString *error = nullptr);
    // Drops the pending edits: the controls show the stored row again.
    void cancel();
    // Posts the pending edits and reads the row again; false when either failed (a row that
    // cannot be read stays the current row, as it was last read or written).
    bool refresh();

private:
    enum class Kind { Custom, Text, Memo, Bool, Number, Choice, Radio };
    struct Field {
        QString column; // lower case
        Kind kind = Kind::Custom;
        std::function<QVariant()> get;
        std::function<void(const QVariant &)> put;
        // What the control shows, to tell an edit from the row as it was shown; only the
        // typed controls have one.
        std::function<QVariant()> state;
    };
    bool reload();
    void show();
    void add(Field f);
    bool edited(const Field &f) const;
    // The writes of the pending edits: lower-cased column -> value.
    QVariantMap writes() const;

    QString m_table;
    QString m_key;
    qint64 m_keyvalue = 0;
    QSqlError m_error;
    QStringList m_columns;   // as the table spells them
    std::vector<Field> m_fields;
    QSqlRecord m_row;
    QSet<QString> m_dirty;   // lower-cased columns marked by the window
    QVariantMap m_set;       // lower-cased column -> value set by code
    QVariantMap m_shownstate; // lower-cased column -> the control's state as the row was shown
    bool m_open = false;
    bool m_loading = false;
    int m_batch = 0;
    bool m_batchposted = false;
};
