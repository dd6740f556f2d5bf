#pragma once
#include <QDialog>
#include <QString>
#include <memory>

class RowBinding;
class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class TPostParaGrid;
struct ParaNames;

// Windows that the publishing rule editor opens and that live elsewhere.
// The publishing field editor on a value template: true after OK, text then holds the result.
bool open_posteditor(QWidget *owner, QString &text);
// The login browser on an address in a mode ("post"): true when it captured cookies.
bool open_loginbrowser(QWidget *owner, const QString &url, const QString &mode, QString &cookies);
// The rule text window: modes 7 (show a rule text) and 9 (show a parameter value text).
bool open_ruletextwindow(QWidget *owner, int mode, QString &text);

// The code pages offered for what is published: display text and stored value.
struct CodeItem {
    const char *text;
    const char *value;
};
const QList<CodeItem> &post_codepages();
// The language lists of the three translation platforms (0 service A, 1 service B, 2 local):
// source and target, each headed by an empty entry.
const QList<CodeItem> &post_languages(int platform, bool target);

// The publishing rule editor "发布配置": the tree of groups and rules of table rule_post and
// the pages of the selected rule.
class TFrm_pz_post : public QDialog {
    Q_OBJECT
public:
    explicit TFrm_pz_post(QWidget *owner = nullptr);
    ~TFrm_pz_post() override;

    // False when the data could not be read; the window then closes when shown.
    bool initok() const { return m_initok; }

    QTreeWidget *T_post = nullptr;
    QLabel *Lname = nullptr;
    QTabWidget *Pages = nullptr;
    QPushButton *Btn_newrule = nullptr;
    QPushButton *Btn_ok = nullptr;
    QPushButton *Btn_cancel = nullptr;
    QPushButton *Btn_apply = nullptr;
    QMenu *Menu_tree = nullptr;
    QAction *A_add = nullptr, *A_copy = nullptr, *A_group = nullptr, *A_expand = nullptr, *A_collapse = nullptr,
            *A_rename = nullptr, *A_delete = nullptr, *A_import = nullptr, *A_export = nullptr;

    // 基本设置
    QComboBox *codepage = nullptr;
    QWidget *Pan_usercp = nullptr;
    QLineEdit *usercodepage = nullptr;
    QToolButton *Btn_cptest = nullptr;
    QLineEdit *URLchk = nullptr, *URLpost = nullptr, *URLreply = nullptr, *replyfield = nullptr;
    QPushButton *Btn_title = nullptr;
    QCheckBox *isreply = nullptr, *isubb = nullptr, *iscrlf = nullptr, *iscut = nullptr;
    QLineEdit *Len_t_s = nullptr, *Len_t_l = nullptr, *Len_c_s = nullptr, *len_c_l = nullptr;
    // 发布项
    QLineEdit *ptitle = nullptr, *pcontent = nullptr, *puser = nullptr, *ppsw = nullptr, *psurl = nullptr,
              *pfiles = nullptr;
    TPostParaGrid *Grid = nullptr;
    // 帐号密码
    QPlainTextEdit *userlist = nullptr;
    QCheckBox *accountmod = nullptr;
    // 语言翻译
    QButtonGroup *transmod = nullptr;
    QWidget *Pan_lang[3] = {};
    QComboBox *slang[3] = {};
    QComboBox *dlang[3] = {};
    QPlainTextEdit *TransParas = nullptr, *TransItems = nullptr;
    // 文件
    QLineEdit *URLfile = nullptr, *filesubpath = nullptr;
    QToolButton *Btn_sub[6] = {};
    QCheckBox *FTP = nullptr, *usesftp = nullptr, *useftps = nullptr;
    QGroupBox *G_pasv = nullptr;
    QButtonGroup *ftppasv = nullptr;
    QLineEdit *ftpdelay = nullptr, *FTPserver = nullptr, *FTPport = nullptr, *FTPuser = nullptr, *FTPpsw = nullptr,
              *pathfile = nullptr;
    QComboBox *ftpisproxy = nullptr;
    QLineEdit *ftpproxyurl = nullptr, *ftpproxyport = nullptr, *ftpproxyuser = nullptr, *ftpproxypwd = nullptr;
    // 模拟发布
    QCheckBox *isloginpost = nullptr, *syncookies = nullptr;
    QLineEdit *postaddurl = nullptr, *postreferer = nullptr, *postokcode = nullptr;
    QPlainTextEdit *postcookies = nullptr;
    QPushButton *Btn_login = nullptr;

    // The result of the last field check.
    bool checkflag = true;
    bool treeready = false;
    std::unique_ptr<RowBinding> bind;

    // The save cycle of Apply, OK and a change of the tree's selection; false when the
    // database refused the write (a refused check is no error).
    bool savecycle();
    void applyclick();
    void okclick();
    void cancelclick();
    // Tree commands.
    void cmd_additem();
    void cmd_copyitem();
    void cmd_addgroup();
    void cmd_expand(bool expand);
    void cmd_rename();
    void cmd_delete();
    void cmd_import();
    void cmd_export();
    // Ends a caption edit of a node; true when the new caption is accepted.
    bool renamenode(QTreeWidgetItem *node, const QString &typed);
    // Moves a rule node into the group of target (a group node or a rule node).
    bool movenode(QTreeWidgetItem *rule, QTreeWidgetItem *target);
    // Shows the current row of the binding.
    void showrule();
    // Shows that no rule is current (after the shown one was deleted).
    void clearrule();
    // Sets the menu's states for the node (nullptr: empty space).
    void menustates(QTreeWidgetItem *node);

    // Controls (the topic file of the code page, upload, translation and login controls).
    bool checkname(QLineEdit *box, const QString &column);
    bool usercp_exit();
    void usercp_test();
    void codepage_closed();
    void protocol_states();
    void sftp_clicked();
    void ftps_clicked();
    void ftpserver_exit();
    void proxy_states();
    void subpath_button(int which);
    void platform_chosen();
    void lang_closed(int platform);
    void writetranslang();
    void writeconfigs();
    void showconfigs();
    void showtranslang();
    void loginpost_clicked();
    void reply_clicked();
    void login_click();
    void title_click();
    void trim_exit(QLineEdit *box, const QString &column);
    static QString tidy_lines(const QString &text);
    ParaNames paranames() const;
    // The help panels: the buttons named Help_* beside their fields.
    void showHelp(const QString &which);
    bool savegrid();
    // Posts the pending edits of the rule; a refusal is said and the edits stay pending.
    bool postrule();
    void refused();

protected:
    void done(int r) override;
    void keyPressEvent(QKeyEvent *e) override;
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    bool m_initok = false;
    bool m_closed = false;
    bool m_moving = false; // the selection is put back after a refused check, or follows a moved rule
    void buildpages();
    void buildcontrols();
    void buildtree();
    void closing();
    void enableapply();
    QToolButton *helpbutton(const QString &name, QWidget *parent);
    void selectionchanged(QTreeWidgetItem *current, QTreeWidgetItem *previous);
};

extern TFrm_pz_post *Frm_pz_post;

// Opens the editor modally (the window of "N3" 发布配置); the rule rdatabase.recpost is selected.
void pz_post_show();
// Registers the opener with the main window's menu.
void pz_post_register();
