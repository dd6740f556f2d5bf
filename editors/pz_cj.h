#pragma once
#include "editors/ruletree.h"
#include "editors/cj_editor.h"
#include "editors/binding.h"
#include <QDialog>
#include <QTreeWidget>
#include <functional>

class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QToolButton;
class TFrm_pz_cj;

// "采集配置": the collection rules (table rule_c) in their groups, with every setting of the
// selected rule on eight tabs.
class TFrm_pz_cj : public QDialog, public TCjEditor {
    Q_OBJECT
public:
    explicit TFrm_pz_cj(QWidget *parent = nullptr);
    ~TFrm_pz_cj() override;

    // False when the configuration database could not be read (the message was shown).
    bool initok() const { return m_initok; }

    // Parts that live in their own files plug in here.  The cleanup-group tab's content:
    static std::function<QWidget *(TCjEditor *editor, QWidget *parent)> zhengli_page;
    // Called with that content whenever a rule is loaded.
    static std::function<void(QWidget *page)> zhengli_init;
    // The step tests and the test tool: called with the name of the button pressed.
    static std::function<void(TCjEditor *editor, const QString &button)> runtest;

    // TCjEditor
    bool current() const override { return m_rule.current(); }
    QVariant value(const QString &column) const override;
    void setValue(const QString &column, const QVariant &value) override;
    bool post() override;
    TRDataCj &record() override { return m_record; }
    void reload() override;
    QString mlistpages() const override { return m_mlistpages; }
    QWidget *window() override { return this; }
    void changed() override;

    RowBinding &rule() { return m_rule; }
    bool treeready() const { return m_ready; }
    bool saveok() const { return m_saveok; }
    bool listreset() const { return m_listreset; }

    void Cj_Init();
    void Cj_End();
    void configs_save();

    void Btn_doClick();
    void Btn_okClick();
    void Btn_cancelClick();

    // Tree commands.
    void T_cjChange(QTreeWidgetItem *node);
    void additem();
    void addgroup();
    void copyitem();
    void renameitem();
    void deleteitem(); // asks "是否要删除？"
    void deletenode(); // the deletion once confirmed
    void expandall();
    void collapseall();
    void exportrule();
    void importrule();
    void PM_TcjPopup(QTreeWidgetItem *node);
    void T_cjEdited(QTreeWidgetItem *node, const QString &text);
    void T_cjDragDrop(QTreeWidgetItem *rule, QTreeWidgetItem *target);

    // Exit checks and tidying of the fields (false: the check failed).
    bool filetypeExit();
    bool urlattrExit();
    void filedownurlExit();
    bool filedownsignExit();
    void ljxzlwExit();
    bool usercodepageExit();
    void ruleTagExit(QPlainTextEdit *memo);
    void singleMemoExit(QPlainTextEdit *memo);
    void numberExit(QLineEdit *edit);
    void useragentsExit();
    // Paging mode: the controls of the mode not chosen are disabled.
    void subpage_init();
    void spfrompage_init();
    void addUseragent(const QString &row);
    void addUseragentRow(); // 增加行: an empty row, edited in place
    void btn_loginClick();
    void codepageTest();
    void showHelp(const QString &which);

    // Tags: inserted at the caret of a rule field; a tag allowed once is refused when the
    // field holds it already (false, with a message).
    bool insertTag(QWidget *field, const QString &tag, bool once);
    void autolistClick();
    // Multi-level list pages.
    void listpages_init();
    void LlistpagesClick();
    void listpages_save();
    void listpageadd();
    void listpagedel();
    // Data items.
    void userparalist_init();
    void userparalistClick();
    void userparasave();
    void paraadd();
    void paradel();
    // The click handlers of the item options, with their interlocks.
    void itemoptionClick(QCheckBox *box);
    // Collection pages.
    void pages_init();
    void LpagesClick();
    void pagessave();
    // A page name (list page or collection page) at that row of its list: empty, longer than
    // 20 characters or another row's name (case ignored) is refused with a message, and the
    // save counts as failed.
    bool pagename_accepted(const QString &name, const QListWidget *list, int row);
    void pagesadd();
    void pagesdel();
    void pagesmove(bool topage);
    // The candidate items: every item on no page, 文章网址 never.
    QStringList pages_candidates() const;
    // The items a paging URL composition of that page may use, one per line.
    QString signitemdata_init(const QString &page) const;
    // The one popup menu of the tag buttons: a button's arrow shows only that button's
    // entries, chosen by position or by name.
    QMenu *PM_sign = nullptr;
    static void showmenuitems(QMenu *menu, const QString &positions);
    static void showmenuitemsbyname(QMenu *menu, const QString &names);
    // PM_sign with the entries of this tag button.
    void signmenu_for(QToolButton *button);

    TRuleTree *T_cj = nullptr;
    QPushButton *btn_addcj = nullptr;
    QLineEdit *DBname = nullptr;
    QTabWidget *PageControl1 = nullptr;
    QToolButton *btn_testtool = nullptr;
    // 基本设置
    QComboBox *charset = nullptr;
    QWidget *codepagepanel = nullptr;
    QLineEdit *usercodepage = nullptr;
    QToolButton *btn_codepagetest = nullptr;
    QCheckBox *Compresspage = nullptr;
    QCheckBox *RzDBCheckBox1 = nullptr; // cachecontrol
    QCheckBox *isurlencode = nullptr;
    QCheckBox *RzDBCheckBox2 = nullptr; // usegetpost
    QCheckBox *RzDBCheckBox3 = nullptr; // usessl
    QCheckBox *listnorefer = nullptr;
    QCheckBox *cbcontainheader = nullptr;
    QSpinBox *accessdelay = nullptr;
    QSpinBox *DBlen_t = nullptr;
    QSpinBox *lentl = nullptr;
    QSpinBox *dbgetnum = nullptr;
    QCheckBox *dbgetall = nullptr;
    QButtonGroup *dbsort = nullptr;
    QPlainTextEdit *urlattr = nullptr;
    QPlainTextEdit *ljxzlw = nullptr;
    // 列表设置
    QPlainTextEdit *DBMUrllist = nullptr;
    QPlainTextEdit *DBRLlist = nullptr;
    QPlainTextEdit *DBMemo4 = nullptr; // RLlisttitle
    QPlainTextEdit *dbedit4 = nullptr; // Urlfile
    QToolButton *btn_autolist = nullptr; // 添加自动列表
    QToolButton *TB2 = nullptr;
    QToolButton *TB3 = nullptr;
    QToolButton *TB4 = nullptr;
    // 列表设置, 多层列表: the list pages of the working mlistpages text.
    QListWidget *Llistpages = nullptr;
    QToolButton *btn_listpageadd = nullptr;
    QToolButton *btn_listpagedel = nullptr;
    QLineEdit *Mlistname = nullptr;
    QButtonGroup *Mlistsort = nullptr;
    QSpinBox *Mlistnum = nullptr;
    QPlainTextEdit *MRange = nullptr;
    QPlainTextEdit *Mlistfx = nullptr;
    QPlainTextEdit *Mlisturl = nullptr;
    QToolButton *btn_MRange = nullptr;
    QToolButton *btn_listfx = nullptr;
    QToolButton *btn_listurl = nullptr;
    QPushButton *btn_listpagesave = nullptr;
    // 数据项: the item list and the editor of the selected item.
    QListWidget *userparalist = nullptr;
    QToolButton *btn_paraadd = nullptr;
    QToolButton *btn_paradel = nullptr;
    QPushButton *btn_parasave = nullptr;
    QLineEdit *itemname = nullptr;
    QPlainTextEdit *itemrule = nullptr;
    QToolButton *TB5 = nullptr;
    QComboBox *itemglz = nullptr;
    QComboBox *itemhzl = nullptr;
    QToolButton *btn_tozl = nullptr;
    QToolButton *btn_tohzl = nullptr;
    QCheckBox *itemglobal = nullptr;
    QCheckBox *itemfake = nullptr;
    QCheckBox *itemissp = nullptr;
    QCheckBox *itemtrim = nullptr;
    QCheckBox *itemnull = nullptr;
    QCheckBox *itemdecode = nullptr;
    QSpinBox *itemlen = nullptr;
    QCheckBox *itempy = nullptr;
    QButtonGroup *itemcharcase = nullptr;
    QCheckBox *itemdown = nullptr;
    QCheckBox *itemreferer = nullptr;
    QCheckBox *itemisurl = nullptr;
    QLineEdit *itemextname = nullptr;
    QLineEdit *itemsplitcode = nullptr;
    // 采集页
    QListWidget *Lpages = nullptr;
    QLineEdit *pagesname = nullptr;
    QListWidget *Lpageitems = nullptr;
    QListWidget *Litems = nullptr;
    QPlainTextEdit *pagesrule = nullptr;
    QLineEdit *pagesurl = nullptr;
    QToolButton *btn_pagesadd = nullptr;
    QToolButton *btn_pagesdel = nullptr;
    QToolButton *btn_pages2L = nullptr;
    QToolButton *btn_pages2R = nullptr;
    QPushButton *btn_pagessave = nullptr;
    QToolButton *TB11 = nullptr;
    QToolButton *TB12 = nullptr;
    // 数据分页
    QTabWidget *subpagetabs = nullptr;
    QWidget *tablogic = nullptr;
    QWidget *tabcollect = nullptr;
    QCheckBox *subpageflag2 = nullptr;
    QComboBox *spfrompage = nullptr;
    QPlainTextEdit *subpageRL2 = nullptr;
    QLineEdit *subpagestart = nullptr;
    QLineEdit *subpageend = nullptr;
    QLineEdit *subpagestep = nullptr;
    QPlainTextEdit *subpageurl2 = nullptr;
    QPlainTextEdit *subpagecode = nullptr;
    QButtonGroup *spcodevalid = nullptr;
    QPlainTextEdit *subpageendcode = nullptr;
    QButtonGroup *spendcodevalid = nullptr;
    QCheckBox *subpageflag = nullptr;
    QComboBox *spfrompage2 = nullptr;
    QSpinBox *RzDBNumericEdit1 = nullptr; // subpagemax
    QPlainTextEdit *DBMRLpage = nullptr;
    QPlainTextEdit *DBMRLpageurl = nullptr;
    QPlainTextEdit *dbeURLpage = nullptr;
    // 文件下载
    QCheckBox *DBdown = nullptr;
    QPlainTextEdit *DBfiletype = nullptr;
    QPlainTextEdit *DBfiledownurl = nullptr;
    QPlainTextEdit *filedownsign = nullptr;
    // 数据整理
    QWidget *zhenglipage = nullptr;
    // 访问设置
    QPlainTextEdit *DBURLlogin = nullptr;
    QPushButton *btn_login = nullptr;
    QPlainTextEdit *lgcookies = nullptr;
    QCheckBox *cbsyncookies = nullptr;
    QListWidget *useragents = nullptr;
    QPlainTextEdit *cjconfig = nullptr;

    QPushButton *Btn_ok = nullptr;
    QPushButton *Btn_cancel = nullptr;
    QPushButton *Btn_do = nullptr;
    QList<QToolButton *> testbuttons;

    QMenu *PM_Tcj = nullptr;
    QAction *AddI = nullptr;
    QAction *CopyI = nullptr;
    QAction *AddG = nullptr;
    QAction *Expand = nullptr;
    QAction *Collapse = nullptr;
    QAction *Rename = nullptr;
    QAction *Del = nullptr;
    QAction *rulei = nullptr;
    QAction *ruleo = nullptr;

protected:
    void done(int r) override;
    bool eventFilter(QObject *o, QEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    void buildLayout();
    QWidget *buildBasic();
    QWidget *buildList();
    QWidget *buildItems();
    QWidget *buildPages();
    QWidget *buildSubpage();
    QWidget *buildDownload();
    QWidget *buildZhengli();
    QWidget *buildAccess();
    void buildMenu();
    void bindControls();
    void bindMemo(QPlainTextEdit *memo, const QString &column, bool listaffecting);
    void bindCheck(QCheckBox *box, const QString &column);
    void bindSpin(QSpinBox *box, const QString &column, int emptyvalue);
    void FormCreate();
    bool FormClose();
    // Sets a memo's text from code: marks its column but is no typed change.
    void setMemo(QPlainTextEdit *memo, const QString &text);
    // Walks the lines from the last, dropping blank ones and trimming the others;
    // stop(line) ends the walk early when it answers true.
    void tidyLines(QPlainTextEdit *memo, const std::function<bool(const QString &)> &stop = {});
    void fail(QWidget *tab, QWidget *field, const QString &message);
    // The database refused to write the rule: the user is told why and the rule is kept.
    void writefailed();
    QToolButton *testButton(const QString &name, QWidget *parent);
    QToolButton *tagButton(const QString &name, QWidget *parent);
    // Asks for one of the items that a paging composition of that page may use and
    // inserts it as a data tag.
    void insertItemTag(QWidget *field, const QString &page);
    void usercodepage_init();
    void usercodepage_save();
    void base_init();
    void login_init();
    QString column_of(QObject *control) const;
    QWidget *buildItemEditor(QWidget *tab);
    QWidget *buildListpages();
    void tagButtons_init();
    bool m_listloading = false;
    // The list page shown in the page editor, and whether it holds changes not yet in the
    // working text: they are saved before another list page is shown and with the rule.
    int m_listrow = -1;
    bool m_listedited = false;
    // Saves the page editor into the list page at that row (false: refused, with its message).
    bool listpage_store(int row);
    // A column of the current row as the window holds it, and its write (edit state).
    QString col(const QString &column) const;
    void setcol(const QString &column, const QString &value);
    // The focus left a list page, collection page or data item field: a rule's tags are checked
    // (the fault selected), the list address cut to its first line, the page or item saved.
    void checkAndSaveField(QObject *o);
    void refuseChars(QLineEdit *edit, const QString &chars, const QString &message);
    void cleanupCombos_fill();
    void jumpToCleanup(QComboBox *combo);
    // A rule text is stored as a block of a section list: a block marker in it would end the
    // block early and open blocks of other entries.  The first marker (1-based start), if any.
    static bool blockmarker(const QString &text, int *start = nullptr, int *length = nullptr);
    QString m_itemold; // the name the selected item carried when it was loaded
    QString m_pageold; // the name the selected page carried when it was loaded
    bool m_itemloading = false;

    RowBinding m_rule;
    TRDataCj m_record;
    QString m_mlistpages;
    bool m_ready = false;
    bool m_initok = false;
    bool m_closed = false;
    bool m_saveok = true;
    // Why the last data item save was refused: told again when the window cannot close.
    QString m_savewhy;
    bool m_listreset = false;
    // The last save was refused by the database, not by a check of the fields.
    bool m_writefailed = false;
    bool m_coding = false;
    // What the configs column holds as the window shows it (the two options, the list pages,
    // the user agents), and that state as the rule was shown or last saved: a close with the
    // title bar writes it when it changed, as it writes the typed fields.
    QStringList configs_state() const;
    QStringList m_configsshown;
    bool m_cancelling = false; // 取消: the close drops what is pending
};

extern TFrm_pz_cj *Frm_pz_cj;

// The opener of "采集配置" (also used by the plan editor).
// A rule field of the editor: a memo that does not wrap; a one-line field is two lines high.
QPlainTextEdit *cj_memo(const QString &name, QWidget *parent, bool oneline = false);
void pz_cj_show();
// Registers the opener with the main window's menu.
void pz_cj_register();
