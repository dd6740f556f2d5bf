#pragma once
#include "editors/binding.h"
#include <QDialog>
#include <QPointer>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
#include <QWebEnginePage>

// "基本设置": the one row of table base, three keys of the settings file (accerr, reboot,
// datafont) and the start at login.  Opened modally from the main menu, freed when it closes.
class Tfrm_base : public QDialog {
    Q_OBJECT
public:
    explicit Tfrm_base(QWidget *parent = nullptr);
    ~Tfrm_base() override;

    QTabWidget *pages = nullptr;
    // 工作选项
    QComboBox *isproxy = nullptr;
    QLineEdit *proxyurl = nullptr;
    QLineEdit *proxyport = nullptr;
    QLineEdit *proxyuser = nullptr;
    QLineEdit *proxypwd = nullptr;
    QCheckBox *proxyget = nullptr;
    QLineEdit *delaytime = nullptr;
    QLineEdit *readtimeout = nullptr;
    QLineEdit *trymax = nullptr;
    QLineEdit *accerr = nullptr;
    QLineEdit *reboot = nullptr;
    QCheckBox *isauto = nullptr;
    QCheckBox *isloginrun = nullptr;
    QCheckBox *ismini = nullptr;
    QCheckBox *autoupdate = nullptr;
    QCheckBox *istrimrule = nullptr;
    // 标识选项
    QPlainTextEdit *Trojancode = nullptr;
    QPlainTextEdit *userAgent = nullptr;
    QPlainTextEdit *acceptlan = nullptr;
    QPushButton *btn_useragent = nullptr; // 本机IE
    // 显示格式
    QListWidget *fontlist = nullptr;
    QLabel *fontsample = nullptr;

    QPushButton *btn_ok = nullptr;
    QPushButton *btn_cancel = nullptr;

    void proxy_init();
    void Btn_okClick();
    void btn_cancelClick();
    void btn_useragentClick();
    void fontlistClick();
    // Writes one of the preset user agents and stores the row at once.
    void setUserAgent(const QString &text);
    // Stores the edits into the first row of table base (a row is added when there is none);
    // a refusal of the database is told, and the edits stay in the window.
    bool post();
    // The start at login: an entry named title that runs cmdline (on) or none (off).  A refusal
    // shows "当前设置需要管理员权限才能应用，请以管理员身份重新运行本程序".
    static void SetAutorun(const QString &title, const QString &cmdline, bool on, bool once);

signals:
    // The hidden browser has answered "本机IE".
    void useragentRead();

protected:
    void done(int r) override;

private:
    void load();
    void FormClose();

    QPointer<QWebEnginePage> Web1;
    RowBinding row{QStringLiteral("base"), QStringLiteral("rowid")};
    bool m_closed = false;
};

extern QPointer<Tfrm_base> frm_base;

// Registers the opener of "基本设置" with the main window.
void pz_base_register();
// The opener: makes the window when none exists and shows it modally.
void pz_base_show();
