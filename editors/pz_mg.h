#pragma once
#include "editors/binding.h"
#include "editors/ruletree.h"
#include <QDialog>
#include <QImage>
#include <QTreeWidget>
#include <functional>

class QAction;
class QButtonGroup;
class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;
class QTabWidget;
class QToolButton;

// The logo preview: a chessboard with the logo drawn at the chosen opacity.
class TMgImgView : public QWidget {
    Q_OBJECT
public:
    explicit TMgImgView(QWidget *parent = nullptr);
    void blank();
    bool loadfile(const QString &file);
    void setopacity(int alpha);
    int opacity() const { return m_alpha; }
    const QImage &image() const { return m_image; }

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    QImage m_image;
    int m_alpha = 255;
};

// "中间配置": the middle rules (table rule_key) in their groups, with the keywords, the
// sensitive words, the synonym table and the image watermark of the selected rule.
class TFrm_pz_mg : public QDialog {
    Q_OBJECT
public:
    explicit TFrm_pz_mg(QWidget *parent = nullptr);
    ~TFrm_pz_mg() override;

    // False when the configuration database could not be read (the message was shown).
    bool initok() const { return m_initok; }

    TRuleTree *T_key = nullptr;
    QPushButton *btn_addmg = nullptr;
    QLineEdit *DBname = nullptr;
    QTabWidget *PageControl1 = nullptr;
    QPlainTextEdit *keytitle = nullptr;
    QPlainTextEdit *keycontent = nullptr;
    QPlainTextEdit *mgtitle = nullptr;
    QPlainTextEdit *mgcontent = nullptr;
    QPlainTextEdit *Synword = nullptr;
    QLabel *Lsynwordnum = nullptr;
    QPushButton *btn_login = nullptr;   // 导入词表
    QPushButton *RzButton1 = nullptr;   // 导出词表
    QSpinBox *usenum = nullptr;
    QLineEdit *wordsplit = nullptr;
    QSpinBox *RzDBSpinner1 = nullptr;   // psortlevel
    QCheckBox *DBimgmark = nullptr;
    QLineEdit *DBimgmarkfilename = nullptr;
    QPushButton *btn_imgpath = nullptr;
    QSlider *Alphabar = nullptr;
    QLineEdit *DBimgalpha = nullptr;
    QRadioButton *imgwzbuttons[9] = {};
    QButtonGroup *Gimgwz = nullptr;
    QLineEdit *DBimgwz = nullptr;
    QCheckBox *CBimgwzrandom = nullptr;
    QDoubleSpinBox *logow = nullptr;
    QDoubleSpinBox *logoh = nullptr;
    TMgImgView *ImgView = nullptr;
    QPlainTextEdit *mgconfig = nullptr;
    QPushButton *Btn_ok = nullptr;
    QPushButton *Btn_cancel = nullptr;
    QPushButton *Btn_do = nullptr;
    QMenu *PM_Tkey = nullptr;
    QAction *MIadditem = nullptr;
    QAction *MIcopyitem = nullptr;
    QAction *MIaddgroup = nullptr;
    QAction *MIexpand = nullptr;
    QAction *MIcollapse = nullptr;
    QAction *MIrename = nullptr;
    QAction *MIdelete = nullptr;
    QAction *MIimport = nullptr;
    QAction *MIexport = nullptr;

    RowBinding &rule() { return m_rule; }
    bool treeready() const { return m_ready; }

    // The rule text window (whole-rule export, mode 5, and import, mode 6) lives in its own
    // file and plugs in here; without it the two entries stay disabled.
    static std::function<void(TFrm_pz_mg *owner, int mode, const QString &text)> io_show;

    void mg_init();
    // False when the database refused the save (the message was shown; the edits stay).
    bool Mg_End();
    bool configs_save();
    void tidyMemo(QPlainTextEdit *memo);

    void Btn_doClick();
    void Btn_okClick();
    void Btn_cancelClick();

    // Tree commands.
    void T_keyChange(QTreeWidgetItem *node);
    void additem();
    void addgroup();
    void copyitem();
    void renameitem();
    // Asks "是否要删除？" and deletes on Yes.
    void deleteitem();
    // The deletion itself, once confirmed.
    void deletenode();
    void expandall();
    void collapseall();
    void exportrule();
    void importrule();
    // Sets the entries of the context menu for the node it opens on (none: off any node).
    void PM_TkeyPopup(QTreeWidgetItem *node);
    // The end of an in-place rename: the text stays or the old one comes back.
    void T_keyEdited(QTreeWidgetItem *node, const QString &text);
    // A rule dropped on a node moves into that node's group.
    void T_keyDragDrop(QTreeWidgetItem *rule, QTreeWidgetItem *target);

    // Word table files and the logo.
    void loadwordtable(const QString &file);
    void savewordtable(const QString &file);
    void chooselogo(const QString &file);
    void btn_imgpathClick();
    void btn_loginClick();
    void RzButton1Click();
    // The transparency bar left: its position is stored.
    void AlphabarExit();
    void wordsplitExit();

    // The help panels: Image1 to Image6 beside their fields.
    void showHelp(const QString &which);

protected:
    void done(int r) override;
    bool eventFilter(QObject *o, QEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    void buildLayout();
    void buildMenu();
    void bindControls();
    void FormCreate();
    void FormClose();
    void changed();
    // Posts the rule's pending edits; a refusal is said and the edits stay.
    bool postrule();
    void showlogo(const QString &file);
    void setposition(const QVariant &v);
    void positionClick(int n);
    QToolButton *helpbutton(const QString &name, QWidget *parent);

    RowBinding m_rule;
    bool m_ready = false;
    bool m_initok = false;
    bool m_closed = false;
};

extern TFrm_pz_mg *Frm_pz_mg;

// The opener of "中间配置" (also used by the plan editor).
void pz_mg_show();
// Registers the opener with the main window's menu.
void pz_mg_register();
