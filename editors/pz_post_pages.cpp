// The pages of the publishing rule editor: controls and their layout.
#include "editors/pz_post.h"
#include "editors/pz_post_grid.h"
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSplitter>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
QLineEdit *line(QWidget *parent, const char *name, int maxlen = 0)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    if (maxlen > 0)
        e->setMaxLength(maxlen);
    return e;
}
QLineEdit *digits(QWidget *parent, const char *name, int count)
{
    QLineEdit *e = line(parent, name, count);
    e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,%1}").arg(count)), e));
    e->setMaximumWidth(90);
    return e;
}
QPlainTextEdit *memo(QWidget *parent, const char *name)
{
    auto *e = new QPlainTextEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setLineWrapMode(QPlainTextEdit::NoWrap);
    return e;
}
QCheckBox *check(QWidget *parent, const char *name, const QString &caption)
{
    auto *b = new QCheckBox(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}
QLabel *coloured(const QString &text, const char *colour, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setStyleSheet(QStringLiteral("color:%1").arg(QString::fromLatin1(colour)));
    return l;
}
QHBoxLayout *row(std::initializer_list<QWidget *> widgets, bool stretch = true)
{
    auto *h = new QHBoxLayout;
    for (QWidget *w : widgets)
        h->addWidget(w);
    if (stretch)
        h->addStretch();
    return h;
}
} // namespace

void TFrm_pz_post::buildpages()
{
    // Left: the tree with its hint and button.
    auto *left = new QWidget(this);
    auto *ll = new QVBoxLayout(left);
    ll->setContentsMargins(0, 0, 0, 0);
    ll->addWidget(T_post, 1);
    ll->addWidget(new QLabel(QStringLiteral("在上方单击鼠标右键操作更多"), left));
    Btn_newrule = new QPushButton(QStringLiteral("新建规则"), left);
    Btn_newrule->setObjectName(QStringLiteral("Btn_newrule"));
    ll->addWidget(Btn_newrule);

    auto *right = new QWidget(this);
    auto *rl = new QVBoxLayout(right);
    rl->setContentsMargins(0, 0, 0, 0);
    Lname = coloured(QString(), "blue", right);
    Lname->setObjectName(QStringLiteral("name"));
    rl->addLayout(row({new QLabel(QStringLiteral("规则名称"), right), Lname}));
    Pages = new QTabWidget(right);
    Pages->setObjectName(QStringLiteral("Pages"));
    rl->addWidget(Pages, 1);

    // 基本设置
    auto *pb = new QWidget(Pages);
    auto *fb = new QFormLayout(pb);
    codepage = new QComboBox(pb);
    codepage->setObjectName(QStringLiteral("codepage"));
    for (const CodeItem &c : post_codepages())
        codepage->addItem(QString::fromUtf8(c.text), QString::fromLatin1(c.value));
    Pan_usercp = new QWidget(pb);
    auto *hcp = new QHBoxLayout(Pan_usercp);
    hcp->setContentsMargins(0, 0, 0, 0);
    usercodepage = line(Pan_usercp, "usercodepage", 9);
    usercodepage->setMaximumWidth(90);
    Btn_cptest = new QToolButton(Pan_usercp);
    Btn_cptest->setText(QStringLiteral("测试"));
    Btn_cptest->setToolTip(QStringLiteral("单击测试CodePage"));
    hcp->addWidget(new QLabel(QStringLiteral("自定义CodePage:"), Pan_usercp));
    hcp->addWidget(usercodepage);
    hcp->addWidget(Btn_cptest);
    hcp->addStretch();
    auto *hcode = new QHBoxLayout;
    hcode->addWidget(codepage);
    hcode->addWidget(Pan_usercp);
    hcode->addStretch();
    fb->addRow(QStringLiteral("发布编码:"), hcode);
    URLchk = line(pb, "URLchk");
    Btn_title = new QPushButton(QStringLiteral("文章标题"), pb);
    Btn_title->setStyleSheet(QStringLiteral("color:blue"));
    auto *hchk = new QHBoxLayout;
    hchk->addWidget(URLchk, 1);
    hchk->addWidget(Btn_title);
    hchk->addWidget(helpbutton(QStringLiteral("Help_URLchk"), pb));
    fb->addRow(QStringLiteral("检查网址:"), hchk);
    URLpost = line(pb, "URLpost");
    fb->addRow(QStringLiteral("发布网址:*"), row({URLpost, helpbutton(QStringLiteral("Help_URLpost"), pb)}, false));
    auto *greply = new QGroupBox(QStringLiteral("回复"), pb);
    auto *fr = new QFormLayout(greply);
    isreply = check(greply, "isreply", QStringLiteral("启用独立回复"));
    fr->addRow(row({isreply, helpbutton(QStringLiteral("Help_reply"), greply)}));
    replyfield = line(greply, "replyfield");
    replyfield->setToolTip(QStringLiteral("回复信息所对应的参数名称，为空时默认为“正文”参数"));
    fr->addRow(QStringLiteral("回复关联参数名:"), row({replyfield, coloured(QStringLiteral("(非数据项名)"), "grey", greply)}));
    URLreply = line(greply, "URLreply");
    fr->addRow(QStringLiteral("回复网址:"), URLreply);
    fb->addRow(greply);
    isubb = check(pb, "isubb", QStringLiteral("使用UBB代码格式"));
    iscrlf = check(pb, "iscrlf", QStringLiteral("保留换行符"));
    fb->addRow(row({isubb, iscrlf}));
    Len_t_s = digits(pb, "Len_t_s", 5);
    Len_t_l = digits(pb, "Len_t_l", 5);
    fb->addRow(QStringLiteral("标题发布字数范围:"),
               row({Len_t_s, new QLabel(QStringLiteral("至"), pb), Len_t_l, new QLabel(QStringLiteral("字"), pb)}));
    Len_c_s = digits(pb, "Len_c_s", 7);
    len_c_l = digits(pb, "len_c_l", 10);
    fb->addRow(QStringLiteral("正文发布字数范围:"),
               row({Len_c_s, new QLabel(QStringLiteral("至"), pb), len_c_l, new QLabel(QStringLiteral("字"), pb),
                    coloured(QStringLiteral("（1字=2字节）"), "grey", pb)}));
    iscut = check(pb, "iscut", QStringLiteral("自动截断"));
    fb->addRow(iscut);
    Pages->addTab(pb, QStringLiteral("基本设置"));

    // 发布项
    auto *pi = new QWidget(Pages);
    auto *vi = new QVBoxLayout(pi);
    auto *gi = new QGridLayout;
    ptitle = line(pi, "ptitle", 50);
    pcontent = line(pi, "pcontent", 50);
    puser = line(pi, "puser", 50);
    ppsw = line(pi, "ppsw", 50);
    psurl = line(pi, "psurl", 50);
    pfiles = line(pi, "pfiles", 50);
    const QList<QPair<QString, QLineEdit *>> names = {{QStringLiteral("标题发布参数名:*"), ptitle},
                                                      {QStringLiteral("正文发布参数名:"), pcontent},
                                                      {QStringLiteral("用户发布参数名:"), puser},
                                                      {QStringLiteral("密码发布参数名:"), ppsw},
                                                      {QStringLiteral("文章网址发布参数名:"), psurl},
                                                      {QStringLiteral("文件列表发布参数名:"), pfiles}};
    for (int i = 0; i < names.size(); ++i) {
        gi->addWidget(new QLabel(names[i].first, pi), i / 2, (i % 2) * 2);
        gi->addWidget(names[i].second, i / 2, (i % 2) * 2 + 1);
    }
    gi->addWidget(helpbutton(QStringLiteral("Help_items"), pi), 0, 4);
    vi->addLayout(gi);
    vi->addLayout(row({new QLabel(QStringLiteral("参数取值:"), pi), helpbutton(QStringLiteral("Help_paralist"), pi)}));
    Grid = new TPostParaGrid(pi);
    vi->addWidget(Grid, 1);
    Pages->addTab(pi, QStringLiteral("发布项"));

    // 帐号密码
    auto *pa = new QWidget(Pages);
    auto *va = new QVBoxLayout(pa);
    va->addLayout(row({new QLabel(QStringLiteral("帐号密码队列:"), pa), helpbutton(QStringLiteral("Help_userlist"), pa)}));
    userlist = memo(pa, "userlist");
    va->addWidget(userlist, 1);
    accountmod = check(pa, "accountmod", QStringLiteral("发布和回复使用相同账号"));
    va->addWidget(accountmod);
    Pages->addTab(pa, QStringLiteral("帐号密码"));

    // 语言翻译
    auto *pt = new QWidget(Pages);
    auto *vt = new QVBoxLayout(pt);
    auto *gplat = new QGroupBox(QStringLiteral("平台选择"), pt);
    auto *hplat = new QHBoxLayout(gplat);
    transmod = new QButtonGroup(this);
    const QList<QPair<QString, int>> platforms = {
        {QStringLiteral("谷歌"), 0}, {QStringLiteral("有道"), 1}, {QStringLiteral("本地"), 3}};
    for (const auto &[caption, value] : platforms) {
        auto *r = new QRadioButton(caption, gplat);
        transmod->addButton(r, value);
        hplat->addWidget(r);
    }
    hplat->addStretch();
    hplat->addWidget(helpbutton(QStringLiteral("Help_transmod"), gplat));
    vt->addWidget(gplat);
    auto *glang = new QGroupBox(QStringLiteral("语言选择"), pt);
    auto *vlang = new QVBoxLayout(glang);
    for (int p = 0; p < 3; ++p) {
        Pan_lang[p] = new QWidget(glang);
        auto *h = new QHBoxLayout(Pan_lang[p]);
        h->setContentsMargins(0, 0, 0, 0);
        slang[p] = new QComboBox(Pan_lang[p]);
        dlang[p] = new QComboBox(Pan_lang[p]);
        slang[p]->setObjectName(QStringLiteral("slang%1").arg(p));
        dlang[p]->setObjectName(QStringLiteral("dlang%1").arg(p));
        for (const CodeItem &c : post_languages(p, false))
            slang[p]->addItem(QString::fromUtf8(c.text), QString::fromLatin1(c.value));
        for (const CodeItem &c : post_languages(p, true))
            dlang[p]->addItem(QString::fromUtf8(c.text), QString::fromLatin1(c.value));
        h->addWidget(new QLabel(QStringLiteral("翻译"), Pan_lang[p]));
        h->addWidget(slang[p]);
        h->addWidget(new QLabel(QStringLiteral("为"), Pan_lang[p]));
        h->addWidget(dlang[p]);
        h->addStretch();
        vlang->addWidget(Pan_lang[p]);
    }
    vt->addWidget(glang);
    vt->addWidget(new QLabel(QStringLiteral("待翻译参数名:"), pt));
    TransParas = memo(pt, "TransParas");
    vt->addWidget(TransParas, 1);
    vt->addWidget(new QLabel(QStringLiteral("待翻译数据项名:"), pt));
    TransItems = memo(pt, "items");
    vt->addWidget(TransItems, 1);
    vt->addWidget(new QLabel(QStringLiteral("翻译可能导致HTML代码错误，待翻译内容应尽量过滤多余代码。"), pt));
    Pages->addTab(pt, QStringLiteral("语言翻译"));

    // 文件
    auto *pf = new QWidget(Pages);
    auto *ff = new QFormLayout(pf);
    URLfile = line(pf, "URLfile");
    ff->addRow(QStringLiteral("文件显示路径:"), row({URLfile, helpbutton(QStringLiteral("Help_URLfile"), pf)}, false));
    filesubpath = line(pf, "filesubpath");
    // The box takes the row's whole width; its buttons stand on the line below.
    auto *vsub = new QVBoxLayout;
    vsub->addWidget(filesubpath);
    auto *hsub = new QHBoxLayout;
    vsub->addLayout(hsub);
    const QList<QPair<QString, QString>> subs = {{QStringLiteral("年/月"), QStringLiteral("目录格式：yyyy/mm/")},
                                                 {QStringLiteral("年月/日"), QStringLiteral("目录格式：yyyymm/dd/")},
                                                 {QStringLiteral("年/月日"), QStringLiteral("目录格式：yyyy/mmdd/")},
                                                 {QStringLiteral("年/月/日"), QStringLiteral("目录格式：yyyy/mm/dd/")},
                                                 {QStringLiteral("时间"), QStringLiteral("使用日期标记设置更多格式")},
                                                 {QStringLiteral("数据项"), QString()}};
    for (int i = 0; i < 6; ++i) {
        Btn_sub[i] = new QToolButton(pf);
        Btn_sub[i]->setText(subs[i].first);
        Btn_sub[i]->setToolTip(subs[i].second);
        hsub->addWidget(Btn_sub[i]);
    }
    hsub->addStretch(1);
    ff->addRow(QStringLiteral("文件子目录:"), vsub);
    FTP = check(pf, "FTP", QStringLiteral("启用FTP上传文件"));
    usesftp = check(pf, "usesftp", QStringLiteral("使用SFTP(SSH协议)"));
    useftps = check(pf, "useftps", QStringLiteral("使用FTPS(TLS/SSL加密)"));
    ff->addRow(row({FTP, usesftp, useftps}));
    G_pasv = new QGroupBox(QStringLiteral("FTP连接方式:"), pf);
    auto *hp = new QHBoxLayout(G_pasv);
    ftppasv = new QButtonGroup(this);
    const QStringList modes = {QStringLiteral("PORT"), QStringLiteral("PASV"), QStringLiteral("自动")};
    for (int i = 0; i < 3; ++i) {
        auto *r = new QRadioButton(modes[i], G_pasv);
        ftppasv->addButton(r, i);
        hp->addWidget(r);
    }
    hp->addStretch();
    ftpdelay = digits(pf, "ftpdelay", 4);
    ftpdelay->setToolTip(QStringLiteral("上传文件的延时时间，防止过快导致被FTP站点拒绝"));
    auto *hpd = new QHBoxLayout;
    hpd->addWidget(G_pasv);
    hpd->addWidget(new QLabel(QStringLiteral("FTP延时:"), pf));
    hpd->addWidget(ftpdelay);
    hpd->addWidget(new QLabel(QStringLiteral("秒"), pf));
    hpd->addStretch();
    ff->addRow(hpd);
    FTPserver = line(pf, "FTPserver", 200);
    FTPport = digits(pf, "FTPport", 5);
    ff->addRow(QStringLiteral("FTP服务器地址:"), row({FTPserver, new QLabel(QStringLiteral("端口:"), pf), FTPport}, false));
    FTPuser = line(pf, "FTPuser", 100);
    FTPpsw = line(pf, "FTPpsw", 100);
    FTPpsw->setEchoMode(QLineEdit::Password);
    FTPpsw->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
    ff->addRow(QStringLiteral("FTP用户名:"),
               row({FTPuser, new QLabel(QStringLiteral("FTP密码:"), pf), FTPpsw}, false));
    pathfile = line(pf, "pathfile");
    ff->addRow(QStringLiteral("FTP文件上传路径（非网站URL）"), pathfile);
    ftpisproxy = new QComboBox(pf);
    ftpisproxy->setObjectName(QStringLiteral("ftpisproxy"));
    const QList<QPair<QString, int>> proxies = {{QStringLiteral("不使用"), 0}, {QStringLiteral("USER@HOST"), 1},
                                                {QStringLiteral("站点"), 2},   {QStringLiteral("打开"), 3},
                                                {QStringLiteral("透明"), 5}};
    for (const auto &[caption, value] : proxies)
        ftpisproxy->addItem(caption, QString::number(value));
    ff->addRow(QStringLiteral("FTP代理设置:"), row({ftpisproxy}));
    ftpproxyurl = line(pf, "ftpproxyurl", 200);
    ftpproxyport = digits(pf, "ftpproxyport", 5);
    ff->addRow(QStringLiteral("代理服务器地址:"),
               row({ftpproxyurl, new QLabel(QStringLiteral("端口:"), pf), ftpproxyport}, false));
    ftpproxyuser = line(pf, "ftpproxyuser", 100);
    ftpproxypwd = line(pf, "ftpproxypwd", 100);
    ftpproxypwd->setEchoMode(QLineEdit::Password);
    ftpproxypwd->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
    ff->addRow(QStringLiteral("代理用户:"),
               row({ftpproxyuser, new QLabel(QStringLiteral("代理密码:"), pf), ftpproxypwd}, false));
    Pages->addTab(pf, QStringLiteral("文件"));

    // 模拟发布
    auto *pl = new QWidget(Pages);
    auto *vl = new QVBoxLayout(pl);
    vl->addWidget(coloured(QStringLiteral("1.本功能以用户登录方式，使用网站本身的发布程序发布文章，适用于大部分网站程序"),
                           "#800000", pl));
    vl->addWidget(coloured(QStringLiteral("2.本功能类似发帖机，请大家勿将其用来在别人的网站作广告群发或恶意灌水"),
                           "#800000", pl));
    isloginpost = check(pl, "isloginpost", QStringLiteral("启用模拟Web发布"));
    vl->addLayout(row({isloginpost, helpbutton(QStringLiteral("Help_isloginpost"), pl)}));
    vl->addWidget(new QLabel(QStringLiteral("登录网址"), pl));
    postaddurl = line(pl, "postaddurl");
    vl->addWidget(postaddurl);
    vl->addWidget(new QLabel(QStringLiteral("网站COOKIES信息"), pl));
    postcookies = memo(pl, "postcookies");
    postcookies->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    vl->addWidget(postcookies, 1);
    syncookies = check(pl, "syncookies", QStringLiteral("自动更新Cookies"));
    syncookies->setToolTip(QStringLiteral("当在cookies栏设置了网站cookies时，允许采集过程中对cookies信息自动更新"));
    Btn_login = new QPushButton(QStringLiteral("获取登录Cookies"), pl);
    vl->addLayout(row({syncookies, Btn_login}));
    vl->addLayout(row({new QLabel(QStringLiteral("来源网址（Referer）"), pl), helpbutton(QStringLiteral("Help_postreferer"), pl)}));
    postreferer = line(pl, "postreferer");
    vl->addWidget(postreferer);
    vl->addLayout(row({new QLabel(QStringLiteral("发布成功特征代码"), pl), helpbutton(QStringLiteral("Help_postokcode"), pl)}));
    postokcode = line(pl, "postokcode");
    vl->addWidget(postokcode);
    Pages->addTab(pl, QStringLiteral("模拟发布"));

    auto *split = new QSplitter(this);
    split->addWidget(left);
    split->addWidget(right);
    split->setStretchFactor(1, 1);
    split->setSizes({220, 640});
    Btn_ok = new QPushButton(QStringLiteral("确定"), this);
    Btn_cancel = new QPushButton(QStringLiteral("取消"), this);
    Btn_apply = new QPushButton(QStringLiteral("应用"), this);
    Btn_apply->setEnabled(false);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(Btn_ok);
    bottom->addWidget(Btn_cancel);
    bottom->addWidget(Btn_apply);
    auto *main = new QVBoxLayout(this);
    main->addWidget(split, 1);
    main->addLayout(bottom);
    resize(900, 640);
}
