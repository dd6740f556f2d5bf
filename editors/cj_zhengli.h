#pragma once
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <utility>

class QAction;
class QHBoxLayout;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTableWidget;
class QToolButton;
class TCjEditor;

// The collection rule editor's tab "数据整理": the rule's cleanup groups, each a named,
// ordered list of find-and-replace rows.  The names are kept one per line in the rule's
// `zhengliname`, the groups as blocks of the section list `zhengliitem`; a group body is
// "<%~%>" followed by find "<%=%>" replacement "<%~%>" for each row.

// One row of a group: find text and replacement, line breaks as CR LF.
using ZlRow = QPair<QString, QString>;

// The rows of a stored group body: every line break read as "<%br%>", split at "<%~%>"
// (empty parts dropped), parts without "<%=%>" skipped, "<%br%>" back to CR LF in each cell.
QList<ZlRow> zl_bodyrows(const QString &body);
// The body of rows; a row repeating an earlier one (case of A-Z ignored) is stored once.
// A row with an empty find text gives false with emptyrow its 1-based number.
bool zl_rowsbody(const QList<ZlRow> &rows, QString &body, int *emptyrow = nullptr);
// The rows of a preset: 0 to 14 as offered by the preset menu, 99 presets 1 to 12 in a row,
// 17 the two rows that remove empty lines; any other number gives none.
QList<ZlRow> zl_presetrows(int preset);

class TCjZhengliPage : public QWidget {
    Q_OBJECT
public:
    TCjZhengliPage(TCjEditor *editor, QWidget *parent = nullptr);

    QListWidget *Lzlnames = nullptr;
    QLineEdit *zlname = nullptr;
    QTableWidget *zlitems = nullptr; // columns NO, oldtxt, newtxt
    QToolButton *btn_zlitemadd = nullptr;
    QToolButton *btn_zlitemdel = nullptr;
    QToolButton *btn_zlitemup = nullptr;
    QToolButton *btn_zlitemdown = nullptr;
    QToolButton *TB13 = nullptr; // presets; its menu holds zl_1 .. zl_17
    QPushButton *btn_zlsave = nullptr;
    QPushButton *btn_zladd = nullptr;
    QPushButton *btn_zldel = nullptr;
    QPushButton *btn_zlcopy = nullptr;
    QPushButton *btn_zlin = nullptr;
    QPushButton *btn_zlout = nullptr;
    QList<QAction *> presetactions; // zl_1 .. zl_17
    // The row of the grid's buttons; the editor puts the group test button here.
    QHBoxLayout *toolrow = nullptr;

    // Refills the list from the rule row and clears the group editor.
    void zhengli_init();
    // Loads the selected group into the name edit and the grid (clears them without one).
    void LzlnamesClick();
    // Stores the selected group into the rule row; false when refused or nothing selected.
    // At the end of a cell's edit (cellend) rows without a find text are left out, unrefused.
    // group: the row of the group the grid shows, when it is no longer the current one.
    bool zhenglisave(bool cellend = false, int group = -1);
    // Appends the rows of a preset to the grid.
    void zl_preset(int preset);
    // Selects and loads the group of that name; false when the list has none.
    bool showgroup(const QString &name);
    // The grid's rows as they stand (unsaved ones included).
    QList<ZlRow> rows() const;
    // The cell editor's "..." button: the tag editor on that cell (column 1 find, 2
    // replacement), then the group is saved.
    void editcell(int row, int column);
    // A cell's editor ended with a typed text now in the grid: the end of the edit saves.
    void cellTyped() { m_typed = true; }
    // Whether a typed text waits for the end of its edit to be saved; forgets it.
    bool takeTyped() { return std::exchange(m_typed, false); }

    void btn_zladdClick();
    void btn_zldelClick();
    void btn_zlcopyClick();
    void btn_zlinClick();
    void btn_zloutClick();

private:
    TCjEditor *m_editor;
    bool m_filling = false;
    bool m_saving = false;
    bool m_typed = false;
    int m_pendingrow = -1; // the group whose save a cell's edit asked for
    void savepending();

    QString column(const QString &name) const;
    QStringList entries() const;
    bool taken(const QString &name, int except = -1) const;
    QString freename(const QString &base, bool plainfirst) const;
    void writenames();
    void setrows(const QList<ZlRow> &rows);
    void addrow(const ZlRow &row);
    void setcell(int row, int column, const QString &text);
    void renumber();
    void moverow(int from, int to);
    void touched();
    void setgroupbuttons(bool loaded);
};

// The tab for the rule editor window, working on the editor's current rule row.
QWidget *cj_zhengli_page(TCjEditor *editor, QWidget *parent);
// Fills the tab from the rule row (a rule was loaded).
void cj_zhengli_init(QWidget *page);
// Selects and loads the named group (the jump buttons of the data item tab).
bool cj_zhengli_show(QWidget *page, const QString &name);
