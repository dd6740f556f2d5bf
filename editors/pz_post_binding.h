#pragma once
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QWidget;

// The publishing rule editor's binding of its controls to one row of rule_post.  The row
// is read whole; the controls show it; post() writes the pending values and every column
// whose control was changed since the row was shown, in one bound UPDATE, so a save is
// written whole or not at all (column names come only from the row that was read).
// Showing a row writes nothing: a NULL column shown as the control's default stays NULL
// until the user changes that control.  Booleans are stored as 1 and 0, multi-line texts
// with CR LF line ends.
class PostBinding : public QObject {
    Q_OBJECT
public:
    explicit PostBinding(QObject *parent = nullptr);

    void text(const QString &column, QLineEdit *edit);
    void memo(const QString &column, QPlainTextEdit *edit);
    void boolean(const QString &column, QCheckBox *box);
    // A whole number in a text box: an empty box stores empty, values are kept in [low, high].
    void number(const QString &column, QLineEdit *edit, qint64 low, qint64 high, qint64 empty);
    // A drop-down whose item data are the stored values.
    void choice(const QString &column, QComboBox *box);
    // Radio buttons whose group ids are the stored values.
    void radio(const QString &column, QButtonGroup *group);

    // Reads the row and shows it; false (and no row) when it is missing or the read fails.
    bool load(const QString &id);
    void unload();
    bool hasrow() const { return !m_id.isEmpty(); }
    QString id() const { return m_id; }
    bool loading() const { return m_loading; }

    QVariant stored(const QString &column) const { return m_row.value(column.toLower()); }
    // A value for a column written at the next post (the column's control shows it too).
    void set(const QString &column, const QVariant &value);
    // The column's control shows its stored value again.
    void restore(const QString &column);
    // Writes what changed; false when a statement failed (what was written stays).
    bool post(QString *error = nullptr);
    // Drops the pending edits: every control shows the stored row again.
    void cancel();
    // Reads the stored row again, keeping the controls' pending edits.
    bool refresh();
    // Posts made between begin() and end() are written together by end(), as one
    // statement; end() is true when there was nothing to write or it was written.
    void begin() { ++m_batch; m_batchposted = false; }
    bool end(QString *error = nullptr);
    // Takes what the controls show now as the row's shown state: later changes are edits.
    void snapshot();

private:
    enum class Kind { Text, Memo, Bool, Number, Choice, Radio };
    struct Field {
        QString column; // lower case
        Kind kind;
        QWidget *widget = nullptr;
        QButtonGroup *group = nullptr;
        qint64 low = 0, high = 0, empty = 0;
    };
    QList<Field> m_fields;
    QVariantMap m_row;     // lower-cased column -> stored value
    QVariantMap m_pending; // columns without a control
    QVariantMap m_shown;   // lower-cased column -> the control's state as the row was shown
    QString m_id;
    bool m_loading = false;
    int m_batch = 0;
    bool m_batchposted = false;

    const Field *field(const QString &column) const;
    void show(const Field &f, const QVariant &value);
    QVariant value(const Field &f) const;
    // What the control shows, to tell a user's change from the row as it was shown.
    QVariant state(const Field &f) const;
    bool readrow(const QString &id, QVariantMap &row) const;
};
