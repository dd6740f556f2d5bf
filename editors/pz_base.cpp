/*
 * Builds and runs the modal window of the basic settings. The controls are bound to the first row
 * of the table base through the member row, while accerr, reboot and the font name are kept in the
 * ini file. 确定 posts the row, reloads the settings in memory, then applies the font, the ini
 * values and the autorun entry; a user agent button posts at once, without waiting for it. However
 * the window ends, FormClose runs once, reached from done() or the destructor, to reload the
 * settings and free the hidden browser page.
 */
#include "editors/pz_base.h"
#include "core/appdir.h"
#include "core/dm.h"
#include "core/inifile.h"
#include "core/msg.h"
#include "core/saverefusal.h"
#include "core/settings.h"
#include "core/sqldb.h"
#include "core/text.h"
#include "core/ui/fonts.h"
#include "core/ui/qxcontrols.h"
#include "editors/binding.h"
#include "editors/web_view.h"
#include "engine/work.h"
#include "platform/autorun.h"
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>

// A QPointer, so it turns null by itself when the window is deleted, and pz_base_show can test it.
QPointer<Tfrm_base> frm_base;

namespace {

// The caption labels the button and, in lower case, ends its object name: "Chrome" gives
// btn_chrome. Both strings are read as Latin-1, so they must not hold Chinese text.
struct Preset {
    const char *caption;
    const char *agent;
};
// Each writes its text into userAgent and stores the row at once.
const Preset kPresets[] = {
    {"Chrome", "Mozilla/5.0 (Windows NT 5.2) AppleWebKit/534.30 (KHTML, like Gecko) Chrome/12.0.742.122 "
               "Safari/534.30"},
    {"Firefox", "Mozilla/5.0 (Windows NT 5.1; rv:5.0) Gecko/20100101 Firefox/5.0"},
    {"Opera", "Opera/9.80 (Windows NT 5.1; U; zh-cn) Presto/2.9.168 Version/11.50"},
    {"Android", "Mozilla/5.0 (Linux; Android 4.1.1; Nexus 7 Build/JRO03S) AppleWebKit/535.19 (KHTML, like Gecko) "
                "Chrome/18.0.1025.166 Safari/535.19"},
    {"IPhone", "Mozilla/5.0 (iPhone; CPU iPhone OS 6_0 like Mac OS X) AppleWebKit/536.26 (KHTML, like Gecko) "
               "Version/6.0 Mobile/10A403 Safari/8536.25"},
    {"WP", "Mozilla/5.0 (compatible; MSIE 9.0; Windows Phone OS 7.5; Trident/5.0; IEMobile/9.0; NOKIA; Lumia 920)"},
    {"IPad", "Mozilla/5.0 (iPad; U; CPU OS 4_3_3 like Mac OS X; zh-cn) AppleWebKit/533.17.9 (KHTML, like Gecko) "
             "Mobile/8J2 "},
};

const QString kRestartHint = QStringLiteral("设为0则不自动重启，访问失败不计重试次数，本功能仅在自动工作时生效；");

QFont display_font(const QString &family)
{
    QFont f = QApplication::font();
    f.setFamilies(display_families(family));
    f.setPointSize(9);
    return f;
}

// The length limit is the digit count of hi: 99999 allows 5 characters, 99 allows 2. A validator
// still lets a field be left blank or unfinished, so number_of checks the value again when it is
// read.
QLineEdit *number_edit(QWidget *parent, const char *name, int lo, int hi)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setValidator(new QIntValidator(lo, hi, e));
    e->setMaxLength(QString::number(hi).size());
    e->setFixedWidth(70);
    return e;
}

// A number field's value: blank gives the default, anything else is kept within its range.
int number_of(const QLineEdit *e, int blank)
{
    const QString t = e->text().trimmed();
    if (t.isEmpty())
        return blank;
    bool ok = false;
    const int v = t.toInt(&ok);
    // The cast is unchecked: e must come from number_edit, which gives it a QIntValidator.
    const auto *val = static_cast<const QIntValidator *>(e->validator());
    // In a field of 0 to 99999, -3 gives 0; text that is no number gives the same result as a
    // blank.
    return ok ? qBound(val->bottom(), v, val->top()) : blank;
}

QCheckBox *check(QWidget *parent, const char *name, const QString &caption)
{
    auto *c = new QCheckBox(caption, parent);
    c->setObjectName(QLatin1String(name));
    return c;
}

} // namespace

// Makes all the controls first, then lets load() bind and fill them, and sets size and place last.
Tfrm_base::Tfrm_base(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frm_base"));
    setWindowTitle(QStringLiteral("基本设置"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFont(display_font(datafont));

    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(4, 4, 4, 4);
    pages = new QTabWidget(this);
    lay->addWidget(pages, 1);

    // 工作选项
    auto *work = new QWidget(pages);
    auto *wl = new QVBoxLayout(work);
    auto *gproxy = new QGroupBox(QStringLiteral("代理设置"), work);
    auto *pg = new QGridLayout(gproxy);
    isproxy = new QComboBox(gproxy);
    isproxy->setObjectName(QStringLiteral("isproxy"));
    isproxy->addItems({QStringLiteral("不使用代理服务器"), QStringLiteral("启用HTTP代理服务器"),
                       QStringLiteral("启用Socket5代理服务器")});
    proxyurl = new QLineEdit(gproxy);
    proxyurl->setObjectName(QStringLiteral("proxyurl"));
    proxyport = number_edit(gproxy, "proxyport", 1, 99999);
    proxyuser = new QLineEdit(gproxy);
    proxyuser->setObjectName(QStringLiteral("proxyuser"));
    proxypwd = new QLineEdit(gproxy);
    proxypwd->setObjectName(QStringLiteral("proxypwd"));
    // The proxy's address and its account are one line each: a pasted text loses its line
    // breaks before it is stored, or every fetch through the proxy would fail.
    for (QLineEdit *e : {proxyurl, proxyuser, proxypwd})
        connect(e, &QLineEdit::textEdited, this, [e] { edit_droplinebreaks(e); });
    proxyget = check(gproxy, "proxyget", QStringLiteral("仅用于采集"));
    proxyget->setToolTip(QStringLiteral("启用本选项时，代理设置仅在采集网页时使用，发布时不使用代理设置。"));
    pg->addWidget(isproxy, 0, 0, 1, 2);
    pg->addWidget(proxyget, 0, 2, 1, 2);
    pg->addWidget(new QLabel(QStringLiteral("代理服务器地址:"), gproxy), 1, 0);
    pg->addWidget(proxyurl, 1, 1);
    pg->addWidget(new QLabel(QStringLiteral("端口:"), gproxy), 1, 2);
    pg->addWidget(proxyport, 1, 3);
    pg->addWidget(new QLabel(QStringLiteral("代理用户:"), gproxy), 2, 0);
    pg->addWidget(proxyuser, 2, 1);
    pg->addWidget(new QLabel(QStringLiteral("代理密码:"), gproxy), 2, 2);
    pg->addWidget(proxypwd, 2, 3);
    pg->setColumnStretch(1, 1);
    wl->addWidget(gproxy);

    auto *gsys = new QGroupBox(QStringLiteral("系统参数"), work);
    auto *sg = new QGridLayout(gsys);
    delaytime = number_edit(gsys, "delaytime", 0, 99999);
    readtimeout = number_edit(gsys, "readtimeout", 0, 99999);
    trymax = number_edit(gsys, "trymax", 0, 99);
    accerr = number_edit(gsys, "accerr", 0, 99999);
    reboot = number_edit(gsys, "reboot", 0, 99999);
    accerr->setToolTip(kRestartHint);
    reboot->setToolTip(kRestartHint);
    // This local name hides the member row, the data set, for the rest of the constructor; load()
    // uses the member.
    auto row = [&](int r, const QString &before, QLineEdit *e, const QString &after) {
        sg->addWidget(new QLabel(before, gsys), r, 0, Qt::AlignRight);
        sg->addWidget(e, r, 1);
        sg->addWidget(new QLabel(after, gsys), r, 2);
    };
    row(0, QStringLiteral("方案执行间隔时间:"), delaytime, QStringLiteral("秒"));
    row(1, QStringLiteral("访问网络超时时间:"), readtimeout, QStringLiteral("秒"));
    row(2, QStringLiteral("访问网络重试次数:"), trymax, QStringLiteral("次"));
    row(3, QStringLiteral("访问网页失败:"), accerr, QStringLiteral("次后自动重启QX"));
    row(4, QStringLiteral("QX运行:"), reboot, QStringLiteral("小时后自动重启"));
    isauto = check(gsys, "isauto", QStringLiteral("QX启动后自动工作"));
    isloginrun = check(gsys, "isloginrun", QStringLiteral("开机自动运行QX"));
    ismini = check(gsys, "ismini", QStringLiteral("启动后最小化"));
    autoupdate = check(gsys, "autoupdate", QStringLiteral("启用自动更新"));
    istrimrule = check(gsys, "istrimrule", QStringLiteral("忽略规则首尾空白字符"));
    // The check boxes take grid rows 0 to 4 of column 3, level with the five number fields.
    int r = 0;
    for (QCheckBox *c : {isauto, isloginrun, ismini, autoupdate, istrimrule})
        sg->addWidget(c, r++, 3);
    sg->setColumnStretch(2, 1);
    sg->setColumnStretch(3, 1);
    wl->addWidget(gsys);
    wl->addStretch(1);
    pages->addTab(work, QStringLiteral("工作选项"));

    // 标识选项
    auto *ident = new QWidget(pages);
    auto *il = new QVBoxLayout(ident);
    // Makes a titled group with a text box; extra, if given, is moved into the group and placed
    // below the box. The group then owns it, which is why agents can be made without a parent.
    auto memo = [&](const QString &caption, const char *name, QWidget *extra) {
        auto *g = new QGroupBox(caption, ident);
        auto *gl = new QVBoxLayout(g);
        auto *m = new QPlainTextEdit(g);
        m->setObjectName(QLatin1String(name));
        gl->addWidget(m);
        if (extra) {
            extra->setParent(g);
            gl->addWidget(extra);
        }
        il->addWidget(g);
        return m;
    };
    Trojancode = memo(QStringLiteral("电信劫持HTTP特征码"), "Trojancode", nullptr);
    auto *agents = new QWidget;
    auto *al = new QHBoxLayout(agents);
    al->setContentsMargins(0, 0, 0, 0);
    btn_useragent = new QPushButton(QStringLiteral("本机IE"), agents);
    btn_useragent->setObjectName(QStringLiteral("btn_useragent"));
    al->addWidget(btn_useragent);
    connect(btn_useragent, &QPushButton::clicked, this, &Tfrm_base::btn_useragentClick);
    for (const Preset &p : kPresets) {
        auto *b = new QPushButton(QString::fromLatin1(p.caption), agents);
        b->setObjectName(QStringLiteral("btn_") + QString::fromLatin1(p.caption).toLower());
        const QString text = QString::fromLatin1(p.agent);
        // The lambda holds its own copy of the text, since the loop's variable is gone by the time
        // the button is clicked.
        connect(b, &QPushButton::clicked, this, [this, text] { setUserAgent(text); });
        al->addWidget(b);
    }
    al->addStretch(1);
    userAgent = memo(QStringLiteral("访问标识 - UserAgent"), "userAgent", agents);
    acceptlan = memo(QStringLiteral("支持语言（Accept-Language）"), "acceptlan", nullptr);
    pages->addTab(ident, QStringLiteral("标识选项"));

    // 显示格式
    auto *show = new QWidget(pages);
    auto *shl = new QVBoxLayout(show);
    auto *gfont = new QGroupBox(QStringLiteral("字体"), show);
    auto *fl = new QHBoxLayout(gfont);
    fontlist = new QListWidget(gfont);
    fontlist->setObjectName(QStringLiteral("fontlist"));
    fontlist->addItems(QFontDatabase::families());
    fl->addWidget(fontlist, 1);
    auto *gsample = new QGroupBox(QStringLiteral("示例"), gfont);
    auto *gsl = new QVBoxLayout(gsample);
    fontsample = new QLabel(QStringLiteral("Wordharvest采集器"), gsample);
    fontsample->setObjectName(QStringLiteral("fontsample"));
    fontsample->setAlignment(Qt::AlignCenter);
    gsl->addWidget(fontsample);
    fl->addWidget(gsample, 1);
    shl->addWidget(gfont);
    pages->addTab(show, QStringLiteral("显示格式"));
    // Connected before load() runs, so selecting the current font there already updates the
    // sample.
    connect(fontlist, &QListWidget::currentRowChanged, this, &Tfrm_base::fontlistClick);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btn_ok = new QPushButton(QStringLiteral("确定"), this);
    btn_ok->setObjectName(QStringLiteral("btn_ok"));
    btn_cancel = new QPushButton(QStringLiteral("取消"), this);
    btn_cancel->setObjectName(QStringLiteral("btn_cancel"));
    buttons->addWidget(btn_ok);
    buttons->addWidget(btn_cancel);
    lay->addLayout(buttons);
    connect(btn_ok, &QPushButton::clicked, this, &Tfrm_base::Btn_okClick);
    connect(btn_cancel, &QPushButton::clicked, this, &Tfrm_base::btn_cancelClick);
    connect(isproxy, &QComboBox::currentIndexChanged, this, &Tfrm_base::proxy_init);

    // Must follow the making of every control, as it binds and fills them through their pointers.
    load();
    // A single border: the window keeps its size.
    setFixedSize(636, 539);
    // Comes after the fixed size is set, because width() and height() must be final: the centre is
    // offset by 318 and 269 pixels. Without a visible main window the placing is left to Qt.
    if (Frm_work && Frm_work->isVisible())
        move(Frm_work->frameGeometry().center() - QPoint(width() / 2, height() / 2));
}

// Covers a window destroyed without going through done(); otherwise m_closed makes the call do
// nothing.
Tfrm_base::~Tfrm_base() { FormClose(); }

// Binds the controls to their columns, then moves to the table's first row, and last reads what
// the ini file holds. If no row can be reached the window still opens, and post() reports the
// refusal.
void Tfrm_base::load()
{
    row.text(QStringLiteral("proxyURL"), proxyurl);
    // The ranges here repeat those given to number_edit in the constructor; change both together.
    row.number(QStringLiteral("proxyport"), proxyport, 1, 99999, 80);
    row.text(QStringLiteral("proxyuser"), proxyuser);
    row.text(QStringLiteral("proxypwd"), proxypwd);
    row.boolean(QStringLiteral("proxyget"), proxyget);
    row.number(QStringLiteral("delaytime"), delaytime, 0, 99999, 1);
    row.number(QStringLiteral("readtimeout"), readtimeout, 0, 99999, 1);
    row.number(QStringLiteral("trymax"), trymax, 0, 99, 1);
    row.boolean(QStringLiteral("isauto"), isauto);
    row.boolean(QStringLiteral("isloginrun"), isloginrun);
    row.boolean(QStringLiteral("ismini"), ismini);
    row.boolean(QStringLiteral("autoupdate"), autoupdate);
    row.boolean(QStringLiteral("istrimrule"), istrimrule);
    row.memo(QStringLiteral("Trojancode"), Trojancode);
    row.memo(QStringLiteral("userAgent"), userAgent);
    row.memo(QStringLiteral("acceptlan"), acceptlan);
    // The stored number is the list index, 0 to 2. A value outside is brought to the nearest end,
    // so 7 shows the third entry and -1 the first.
    row.bind(QStringLiteral("isproxy"), [this] { return QVariant(isproxy->currentIndex()); },
             [this](const QVariant &v) { isproxy->setCurrentIndex(qBound(0, var_int(v), 2)); });
    // setCurrentIndex in the binding above raises this signal too; without the loading test,
    // showing the row would mark it as edited.
    connect(isproxy, &QComboBox::currentIndexChanged, this, [this] {
        if (!row.loading())
            row.modified(QStringLiteral("isproxy"));
    });
    if (row.open()) {
        // The first row counts; a table without one gets it now.
        const QSqlDatabase db = DM->FConnbase();
        // The row is found by its rowid rather than assumed to be number 1. After an insert the
        // same query runs again to learn the new id; if the insert fails, first stays invalid and
        // no row is located.
        QVariant first = sql::scalar(db, QStringLiteral("select rowid from base limit 1"));
        if (!first.isValid() && sql::exec(db, QStringLiteral("insert into base default values")))
            first = sql::scalar(db, QStringLiteral("select rowid from base limit 1"));
        if (first.isValid())
            row.locate(first.toLongLong());
    }
    // Needed even though the signal is connected: a stored 0 leaves the index as it was, no change
    // is signalled, and the proxy fields would stay enabled.
    proxy_init();
    IniFile ini(inifile_path());
    // These two fields are not bound to the row, so post() does not save them; only Btn_okClick
    // writes them.
    accerr->setText(QString::number(ini.readInteger(QStringLiteral("base"), QStringLiteral("accerr"), 0)));
    reboot->setText(QString::number(ini.readInteger(QStringLiteral("base"), QStringLiteral("reboot"), 0)));
    // MatchFixedString compares whole names without regard to case.
    const QList<QListWidgetItem *> found = fontlist->findItems(datafont, Qt::MatchFixedString);
    if (!found.isEmpty())
        fontlist->setCurrentItem(found.first());
    // Set directly as well, because a datafont missing from the list selects nothing and
    // fontlistClick is not called.
    fontsample->setFont(display_font(datafont));
}

// Index 0 means no proxy. The address, port and account are only disabled then, not cleared, so
// they are back when a proxy is chosen again.
void Tfrm_base::proxy_init()
{
    const bool on = isproxy->currentIndex() > 0;
    for (QWidget *w : {static_cast<QWidget *>(proxyurl), static_cast<QWidget *>(proxyport),
                       static_cast<QWidget *>(proxyuser), static_cast<QWidget *>(proxypwd)})
        w->setEnabled(on);
}

bool Tfrm_base::post()
{
    const QString what = QStringLiteral("设置保存失败，修改未保存");
    if (!row.current()) {
        // The row could not be read when the window opened (the database was held by another
        // program): nothing typed here can be stored, and the user is told why.
        QSqlQuery q(DM->FConnbase());
        // Run for its error alone: the rowid it may return is not used, and the function fails
        // either way.
        sql::exec(q, QStringLiteral("select rowid from base limit 1"));
        report_refused(what, q.lastError());
        return false;
    }
    // Only what was changed is written, in one statement; a refusal is told and the edits stay.
    return row.save(what);
}

// post() saves the whole pending edit, so other changed fields bound to the row are stored along
// with the user agent, and 取消 no longer drops them.
void Tfrm_base::setUserAgent(const QString &text)
{
    userAgent->setPlainText(text);
    post();
}

// Works in steps that end after this method has returned: the blank page loads, loadFinished runs
// the script, and the script's answer fills the box, is posted and is announced by useragentRead.
void Tfrm_base::btn_useragentClick()
{
    // The hidden browser reads its own user agent from a blank document; it opens no windows.
    if (!Web1) {
        Web1 = new QWebEnginePage(program_browserprofile(), this);
        // Connected only when the page is made; connecting on each click would post the answer
        // several times.
        connect(Web1, &QWebEnginePage::loadFinished, this, [this](bool) {
            if (!Web1)
                return;
            // The answer arrives later, when the window may be gone; the QPointer turns null in
            // that case. An empty answer leaves the present text alone.
            Web1->runJavaScript(QStringLiteral("navigator.userAgent"), [self = QPointer<Tfrm_base>(this)](
                                                                         const QVariant &ua) {
                if (!self || ua.toString().isEmpty())
                    return;
                self->userAgent->setPlainText(ua.toString());
                self->post();
                emit self->useragentRead();
            });
        });
    }
    // Loading again on every click is what raises loadFinished, also when the page already exists.
    Web1->load(QUrl(QStringLiteral("about:blank")));
}

// Changes the sample only; datafont takes the choice in Btn_okClick, so 取消 leaves the program's
// font as it was.
void Tfrm_base::fontlistClick()
{
    if (QListWidgetItem *it = fontlist->currentItem())
        fontsample->setFont(display_font(it->text()));
}

// A refusal is shown but not returned: Btn_okClick still closes the window, with the other
// settings saved.
void Tfrm_base::SetAutorun(const QString &title, const QString &cmdline, bool on, bool once)
{
    if (!autorun_set(title, cmdline, on, once))
        msgbox(QStringLiteral("当前设置需要管理员权限才能应用，请以管理员身份重新运行本程序"));
}

void Tfrm_base::Btn_okClick()
{
    // A refused write keeps the window open with the edits; 取消 drops them.
    if (!post())
        return;
    // Must follow the post and precede SetAutorun below, which reads isloginrun from the settings
    // in memory and not from the check box.
    base_load();

    // The sample's font carries the choice. Its first family is the name to keep; family() serves
    // if the list is empty.
    datafont = fontsample->font().families().value(0, fontsample->font().family());
    // Hints and the main window get the new font at once. This window keeps the one it was built
    // with.
    const QFont f = display_font(datafont);
    set_hintfont(f);
    if (Frm_work)
        Frm_work->setFont(f);

    // Inside this class accerr and reboot are the edit fields, so the globals need the :: prefix.
    // A blank field counts as 0.
    IniFile ini(inifile_path());
    ::accerr = number_of(accerr, 0);
    ::reboot = number_of(reboot, 0);
    ini.writeInteger(QStringLiteral("base"), QStringLiteral("accerr"), ::accerr);
    ini.writeInteger(QStringLiteral("base"), QStringLiteral("reboot"), ::reboot);
    ini.writeString(QStringLiteral("base"), QStringLiteral("datafont"), datafont);

    // The path in native separators serves both as the entry's title and as its command line. The
    // call is made on every 确定, with on false as well, so clearing the box reaches autorun_set
    // too.
    const QString program = QDir::toNativeSeparators(QCoreApplication::applicationFilePath());
    SetAutorun(program, program, rdatabase.isloginrun, false);
    accept();
}

void Tfrm_base::btn_cancelClick() { reject(); }

// accept() and reject() both end here, as does the title bar's close button, which QDialog turns
// into a reject; one place therefore covers every way of closing.
void Tfrm_base::done(int r)
{
    QDialog::done(r);
    FormClose();
}

void Tfrm_base::FormClose()
{
    if (m_closed)
        return;
    // Set before the work, so a later call from the destructor returns at once.
    m_closed = true;
    // Unsaved edits are dropped; the settings in memory are those of the table again.
    base_load();
    // The page is a child of this window, but it goes now instead of waiting for the window's
    // destruction; a deleted child leaves its parent's list, so it is not freed twice.
    delete Web1;
}

// exec() returns only when the window is closed. Deleting it then empties frm_base, so the next
// opening builds a new window and reads the table and the ini file afresh.
void pz_base_show()
{
    if (!frm_base)
        frm_base = new Tfrm_base(nullptr);
    frm_base->exec();
    delete frm_base;
}

// Hands over the opener only; the window itself is made when pz_base_show runs.
void pz_base_register() { TFrm_work::register_window(QStringLiteral("N12"), pz_base_show, TFrm_work::Guard::Full); }
