#pragma once
#include "core/ruletext.h"
#include <QDialog>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <functional>

class QAction;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;

// Import and export of rule texts, cleanup groups and parameter values.
//
// Modes: 1 cleanup group export, 2 its import, 3/4 collection rule, 5/6 middle rule,
// 7/8 publishing rule, 9/10 parameter values; odd modes export, even modes import.

// --- Reading the texts (no window) ---------------------------------------------------

// The outcome of a rule import.
struct RuleImport {
    bool done = false;        // the row was written
    bool overwritten = false; // an existing rule of that name was overwritten
    QString id;               // the row's id
    QString name;             // the name it was stored under
    QStringList localreads;   // the list addresses of a collection rule that read local files
};

// Reads a rule text of the kind ("cj", "key", "post") into its table, in the group gid.
// Nothing happens for an empty text or one without the kind's header; a text without a
// name shows "无效的规则文本".  When a rule of that name exists, overwrite() decides: true
// overwrites it, false imports under the first free numbered name.  A failed write is
// rolled back and reported.  Texts of version 2 are migrated.  A collection rule whose list
// addresses read files of this machine is named in a warning with those addresses.
RuleImport ruletext_import(const QString &text, const QString &kind, const QString &gid,
                           const std::function<bool()> &overwrite);

// A cleanup group from its exchange text: false (after "无效的规则数据，请重新输入") without a
// find/replacement pair.  name: "导入整理组", numbered when names holds it already.
bool cleanupgroup_fromtext(const QString &text, const QStringList &names, QString &name, QString &body);
// The collection rule's columns after adding that group: the name list and the group text.
QString cleanupgroup_names(const QStringList &names, const QString &name);
QString cleanupgroup_items(const QString &zhengliitem, const QString &name, const QString &body);

// The rows (name, value) of a parameter value text; rows without a name are dropped.
QList<QPair<QString, QString>> paramvalues_fromtext(const QString &text);
// The parameter value text of rows: name "=" value, joined by CR LF "<%~%>" CR LF; a single row
// that holds a line break is followed by CR LF "<%~%>", so that it reads back as one row.  The
// marks "<%~%>" (between rows) and "<%br%>" (a line break) are the format's own.
QString paramvalues_totext(const QList<QPair<QString, QString>> &rows);
// The first of those marks that the value holds (empty when none): such a value does not read
// back as written, and older texts use the marks as they are, so the format cannot escape them.
QString paramvalue_mark(const QString &value);

// The bytes of the text in that encoding, with its byte-order mark for the Unicode ones.  A
// text that the system code page cannot hold is written as UTF-8 with its mark instead.
QByteArray iofile_bytes(const QString &text, int codepage);
// The largest file that "打开..." reads (16 MB): far above any rule text, low enough that a
// wrong or hostile file never stalls the window.  A larger file is not read.  Tests lower it.
extern qint64 iofile_limit;

// --- The window --------------------------------------------------------------------

class Tfrm_IO : public QDialog {
    Q_OBJECT
public:
    explicit Tfrm_IO(QWidget *owner = nullptr);
    ~Tfrm_IO() override;

    // Sets the mode, header, button and menu, puts content into the memo and shows the
    // window modally unless it already shows.
    void IOshow(int mode, const QString &content);
    // The rule imports (modes 4, 6, 8) into an editor's tree.
    void IOshow2(QTreeWidget *tree, int mode);
    // Sets everything that IOshow sets, without showing the window.
    void prepare(int mode, const QString &content);

    int mode() const { return m_mode; }
    // The default name of the save dialog.
    QString defaultFileName() const;
    // The File menu's work on a chosen file; errors are ignored.
    void openFile(const QString &path);
    void saveFile(const QString &path);
    // The button: close in export modes, import in import modes.
    void btn_IOdoClick();

    QLabel *headP = nullptr;
    QPlainTextEdit *Mcontent = nullptr;
    QPushButton *btn_IOdo = nullptr;
    QAction *actOpen = nullptr;
    QAction *actSave = nullptr;
    QAction *actExit = nullptr;

    // What the imports leave for their opener.
    RuleImport ruleresult;
    QString groupname, groupbody;
    QStringList groupnames; // the editor's cleanup groups, set by the opener of mode 2
    QList<QPair<QString, QString>> paramrows;
    bool imported = false;

private:
    void importRule();
    void importGroup();
    void importParams();

    int m_mode = 0;
    int m_codepage = 936;
    QTreeWidget *m_tree = nullptr;
};

// The open window, if any.
extern Tfrm_IO *frm_IO;

// --- What the editors call ---------------------------------------------------------

// Shows an export text (modes 1, 3, 5, 7, 9).
void IO_export(QWidget *owner, int mode, const QString &content);
// Shows the rule text of the item (kind "cj", "key", "post") for export.
void IO_exportrule(QWidget *owner, const QString &kind, const QString &id);
// Rule import into the editor's tree (the tree needs a selected node, the import's group).
// On success the tree shows the rule selected and newid holds its id.
bool IO_importrule(QWidget *owner, QTreeWidget *tree, const QString &kind, QString *newid = nullptr);
// Cleanup group import; on success name and body of the new group (see cleanupgroup_names
// and cleanupgroup_items for storing it).
bool IO_importgroup(QWidget *owner, const QStringList &groupnames, QString &name, QString &body);
// Parameter value import; on success the rows to append to the grid.
bool IO_importparams(QWidget *owner, QList<QPair<QString, QString>> &rows);
