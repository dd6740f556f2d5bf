#pragma once
#include "core/settings.h"
#include "editors/binding.h"
#include "editors/ruletree.h"
#include <QDialog>
#include <QHash>
#include <QList>
#include <QTreeWidget>
#include <functional>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTimeEdit;
class TRulePicker;

// The plans added, copied, moved, deleted or renamed since the program started, as
// entries "new:" id "," and "old:" id ","; when it is not empty, closing the plan editor
// while no job runs rebuilds the main window's plan tree.
extern QString planchanges;

class TFrm_plan;

// One of the plan's three rules: its kind ("cj", "key", "post"), the plan's column, the main
// window's name of its editor, the word of its captions and question, the rule its editor
// remembers, and the picker and editor button of the plan editor.
struct PlanRuleKind {
    QString kind;
    QString column;
    QString editor;
    QString word;
    int TRDATABASE::*rec;
    TRulePicker *TFrm_plan::*picker;
    QPushButton *TFrm_plan::*button;
};
// The three in the order of the basic page: collection, middle, publishing.
const QList<PlanRuleKind> &plan_rulekinds();
// The entry of a kind; the publishing entry for any other text.
const PlanRuleKind &plan_rulekind(const QString &kind);

// The plan editor "方案设定": the tree of plan groups and plans with its commands and the
// settings of the selected plan (rules, delays, limits, files, timing window, plan log).
class TFrm_plan : public QDialog {
    Q_OBJECT
public:
    explicit TFrm_plan(QWidget *parent = nullptr);
    ~TFrm_plan() override;

    // False when the plans could not be read; the window then only closes.
    bool initok() const { return m_initok; }

    // Tree and its commands
    TRuleTree *T_plan = nullptr;
    QPushButton *Btn_newplan = nullptr;
    QMenu *treemenu = nullptr;
    QAction *additem = nullptr, *copyitem = nullptr, *addgroup = nullptr, *expandall = nullptr,
            *collapseall = nullptr, *renameitem = nullptr, *deleteitem = nullptr;
    // Pages
    QLabel *Lname = nullptr;
    QTabWidget *PageControl = nullptr;
    TRulePicker *rulecj = nullptr, *rulemg = nullptr, *rulepost = nullptr;
    QPushButton *Btn_cj = nullptr, *Btn_mg = nullptr, *Btn_post = nullptr;
    QSpinBox *plandelay = nullptr;
    QLineEdit *plandelaymax = nullptr;
    QSpinBox *dayaction = nullptr, *postnum = nullptr;
    QButtonGroup *postsort = nullptr, *chkmode = nullptr, *samefile = nullptr;
    QCheckBox *selfchk = nullptr, *nosaveclist = nullptr;
    QCheckBox *forcepost = nullptr, *deldownfile = nullptr, *delerrfile = nullptr, *keepfilename = nullptr;
    QLineEdit *prename = nullptr, *filepath = nullptr, *filesubpath = nullptr;
    QPushButton *Btn_filepath = nullptr;
    QList<QPushButton *> subpathbuttons; // 年\月, 年月\日, 年\月日, 年\月\日, 时间, 数据项
    QCheckBox *istime = nullptr;
    QTimeEdit *starttime = nullptr, *endtime = nullptr;
    QCheckBox *week[8] = {};            // week[1] 星期日 ... week[7] 星期六, as the timing window counts
    QCheckBox *log_use = nullptr, *log_datainfo = nullptr, *log_datapost = nullptr, *log_dataresult = nullptr;
    QButtonGroup *log_type = nullptr, *log_cycle = nullptr;
    QLineEdit *log_path = nullptr;
    QPushButton *Btn_logpath = nullptr, *Btn_logopen = nullptr;
    QSpinBox *log_maxsize = nullptr;
    QPushButton *Btn_ok = nullptr, *Btn_cancel = nullptr, *Btn_apply = nullptr;

    RowBinding plan{QStringLiteral("plan")}; // the plan query, on the plan shown
    // The id of the plan shown; empty without one.
    QString planid() const { return plan.current() ? QString::number(plan.id()) : QString(); }
    // Opens the plans on the first one in the tree's order (by group and name); false when
    // the table cannot be read.  An empty table opens without a current plan.
    bool openplans();
    // Moves to the plan, posting the edits of the plan it leaves; false (the plan it was on
    // stays) when there is none of that id.
    bool moveto(const QString &id);
    // Plans whose collection rule was changed here, with the rule they had before.
    QHash<QString, QVariant> cjchanged;

    // Tree commands
    void additemExecute();
    void copyitemExecute();
    void addgroupExecute();
    void expandExecute();
    void collapseExecute();
    void renameExecute();
    void deleteExecute();
    // The end of an in-place caption edit; true when the node may take the text.
    bool renamenode(QTreeWidgetItem *node, const QString &typed);
    void movenode(QTreeWidgetItem *node, QTreeWidgetItem *target);

    // Showing and saving the plan
    void showplan();
    // Writes the plan shown with what its controls hold; a write the database refuses is
    // reported and the edits stay in the window.  False then.
    bool saveplan();
    // At 确定: tells which of the plan's three rules is not set; false when one is missing.
    bool rulesset();
    // The timing window, logs and configs texts as the controls give them.
    QString autotime_text() const;
    QString logs_text() const;
    QString configs_text() const;

    // The rule pickers and their editor buttons ("cj", "key", "post").
    void fillpickers();
    void pickerclosed(const QString &kind, bool picked);
    void rulebuttonClick(const QString &kind);
    // Opens a rule editor of the main window's registry over this window.
    static void openruleeditor(const QString &name);

    void Btn_okClick();
    void Btn_cancelClick();
    void Btn_applyClick();
    void enableapply();
    // The help panel of the files page.
    void showHelp();

    void done(int r) override;

protected:
    void keyPressEvent(QKeyEvent *e) override;

private:
    void buildLayout();
    QWidget *buildBasic();
    QWidget *buildFiles();
    QWidget *buildTiming();
    QWidget *buildLog();
    void buildTree();
    void wireTree();
    void wireControls();
    void treechange(QTreeWidgetItem *current, QTreeWidgetItem *previous);
    void daylimitchange();
    void resetdaycount();
    void prenamechange();
    void formclose();

    bool m_initok = false;
    bool m_treeready = false;
    bool m_created = false;
    bool m_showing = false; // controls are being filled from the plan
    bool m_closed = false;
    // The plan the settings row remembered when the window opened (-1: not known).
    qint64 m_storedrecplan = -1;
    bool m_cancelling = false; // 取消: the edits are dropped, nothing is left to write
};

extern TFrm_plan *Frm_plan;

// Registers the plan editor with the main window ("N4", also 编辑方案 in the plan tree).
void pz_plan_register();
// Creates the plan editor, shows it modally and frees it.
void pz_plan_open();
