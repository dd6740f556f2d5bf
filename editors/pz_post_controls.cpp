// The publishing rule editor's controls beyond plain binding: code page, upload,
// translation, simulated publishing and replies, and the rule's JSON columns.
#include "core/charset.h"
#include "core/json.h"
#include "core/msg.h"
#include "core/records.h"
#include "core/tags.h"
#include "core/text.h"
#include "core/ui/inputdlg.h"
#include "editors/pz_post.h"
#include "editors/binding.h"
#include "editors/pz_post_grid.h"
#include "editors/win_io.h"
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>
#include <QTreeWidget>

// The values are decimal code page numbers kept as text, matching the string lookups on the combo
// box. The last entry, "1", is a marker: showrule() and codepage_closed() compare the current data
// with it to decide whether the box for a custom number is visible.
const QList<CodeItem> &post_codepages()
{
    static const QList<CodeItem> list = {
        {"UTF-8", "65001"}, {"简体中文 (GBK)", "936"}, {"简体中文 (GB2312)", "20936"}, {"简体中文 (GB18030)", "54936"},
        {"简体中文 (HZ)", "52936"}, {"简体中文 (ISO-2022)", "50227"}, {"简体中文 (MAC)", "10008"},
        {"繁体中文 (BIG5)", "950"}, {"繁体中文 (MAC)", "10002"}, {"泰语 (WINDOWS)", "874"}, {"泰语 (MAC)", "10021"},
        {"日语 (SHIFT-JIS)", "932"}, {"日语 (ISO-2022-JP)", "50222"}, {"日语 (EUC-JP)", "20932"},
        {"日语 (MAC)", "10001"}, {"朝鲜语", "949"}, {"朝鲜语 WANSUNG", "20949"}, {"朝鲜语 (ISO-2022-KR)", "50225"},
        {"朝鲜语 (EUC-KR)", "51949"}, {"朝鲜语 (JOHAB)", "1361"}, {"朝鲜语 (MAC)", "10003"}, {"俄语 (DOS)", "866"},
        {"俄语 (WINDOWS)", "1251"}, {"俄语 (KOI8-R)", "20866"}, {"俄语 (KOI8-U)", "21866"},
        {"俄语 (ISO-8859-5)", "28595"}, {"俄语 (MAC)", "10007"}, {"西欧字符 (WINDOWS)", "1252"},
        {"西欧字符 (ISO-8859-1)", "28591"}, {"西欧字符 (MAC)", "10000"}, {"西欧字符 (IA5)", "20105"},
        {"中欧字符 (WINDOWS)", "1250"}, {"中欧字符 (ISO-8859-2)", "28592"}, {"中欧字符 (MAC)", "10029"},
        {"拉丁语 3 (ISO-8859-3)", "28593"}, {"拉丁语 9 (ISO-8859-15)", "28605"}, {"波罗的海字符 (WINDOWS)", "1257"},
        {"波罗的海字符 (ISO-8859-4)", "28594"}, {"阿拉伯字符 (ASMO 708)", "708"}, {"阿拉伯字符 (DOS)", "720"},
        {"阿拉伯字符 (WINDOWS)", "1256"}, {"阿拉伯字符 (ISO-8859-6)", "28596"}, {"阿拉伯字符 (MAC)", "10004"},
        {"希腊字符 (DOS)", "869"}, {"希腊字符 (WINDOWS)", "1253"}, {"希腊字符 (ISO-8859-7)", "28597"},
        {"希腊字符 (MAC)", "10006"}, {"希伯来字符 (DOS)", "862"}, {"希伯来字符 (WINDOWS)", "1255"},
        {"希伯来字符 (ISO-8859-8)", "28598"}, {"希伯来字符 (ISO-8859-8-I)", "38598"}, {"希伯来字符 (MAC)", "10005"},
        {"土耳其字符 (WINDOWS)", "1254"}, {"土耳其字符 (ISO-8859-9)", "28599"}, {"土耳其字符 (MAC)", "10081"},
        {"爱沙尼亚语 (ISO-8859-13)", "28603"}, {"越南字符 (WINDOWS)", "1258"}, {"罗马尼亚语 (MAC)", "10010"},
        {"乌克兰语 (MAC)", "10017"}, {"冰岛语 (MAC)", "10079"}, {"克罗地亚语 (MAC)", "10082"}, {"德语 (IA5)", "20106"},
        {"瑞典语 (IA5)", "20107"}, {"挪威语 (IA5)", "20108"}, {"US-ASCII", "20127"}, {"T.61", "20261"},
        {"ISO-6937", "20269"}, {"ISCII 梵文", "57002"}, {"ISCII 孟加拉语", "57003"}, {"ISCII 泰米尔语", "57004"},
        {"ISCII 泰卢固语", "57005"}, {"ISCII 阿萨姆语", "57006"}, {"ISCII 奥里雅语", "57007"},
        {"ISCII 卡纳达语", "57008"}, {"ISCII 马拉雅拉姆语", "57009"}, {"ISCII 古吉拉特语", "57010"},
        {"ISCII 旁遮普语", "57011"}, {"UTF-7", "65000"}, {"UTF-16", "1200"}, {"UTF-16 (BIG-ENDIAN)", "1201"},
        {"用户自定义...", "1"}};
    return list;
}

// Service A's languages after "中文(简体)", in the order of its lists.
static const QList<CodeItem> &service_a_languages()
{
    static const QList<CodeItem> list = {
        {"英语", "en"}, {"阿尔巴尼亚语", "sq"}, {"阿拉伯语", "ar"}, {"阿塞拜疆语", "az"}, {"爱尔兰语", "ga"},
        {"爱沙尼亚语", "et"}, {"巴斯克语", "eu"}, {"白俄罗斯语", "be"}, {"保加利亚语", "bg"}, {"冰岛语", "is"},
        {"波兰语", "pl"}, {"波斯尼亚语", "bs"}, {"波斯语", "fa"}, {"布尔语(南非荷兰语)", "af"}, {"丹麦语", "da"},
        {"德语", "de"}, {"俄语", "ru"}, {"法语", "fr"}, {"菲律宾语", "tl"}, {"芬兰语", "fi"}, {"高棉语", "km"},
        {"格鲁吉亚语", "ka"}, {"古吉拉特语", "gu"}, {"海地克里奥尔语", "ht"}, {"韩语", "ko"}, {"豪萨语", "ha"},
        {"荷兰语", "nl"}, {"加利西亚语", "gl"}, {"加泰罗尼亚语", "ca"}, {"捷克语", "cs"}, {"卡纳达语", "kn"},
        {"克罗地亚语", "hr"}, {"拉丁语", "la"}, {"拉脱维亚语", "lv"}, {"老挝语", "lo"}, {"立陶宛语", "lt"},
        {"罗马尼亚语", "ro"}, {"马耳他语", "mt"}, {"马拉地语", "mr"}, {"马来语", "ms"}, {"马其顿语", "mk"},
        {"毛利语", "mi"}, {"蒙古语", "mn"}, {"孟加拉语", "bn"}, {"苗语", "hmn"}, {"南非祖鲁语", "zu"},
        {"尼泊尔语", "ne"}, {"挪威语", "no"}, {"旁遮普语", "pa"}, {"葡萄牙语", "pt"}, {"日语", "ja"}, {"瑞典语", "sv"},
        {"塞尔维亚语", "sr"}, {"世界语", "eo"}, {"斯洛伐克语", "sk"}, {"斯洛文尼亚语", "sl"}, {"斯瓦希里语", "sw"},
        {"宿务语", "ceb"}, {"索马里语", "so"}, {"泰卢固语", "te"}, {"泰米尔语", "ta"}, {"泰语", "th"},
        {"土耳其语", "tr"}, {"威尔士语", "cy"}, {"乌尔都语", "ur"}, {"乌克兰语", "uk"}, {"希伯来语", "iw"},
        {"希腊语", "el"}, {"西班牙语", "es"}, {"匈牙利语", "hu"}, {"亚美尼亚语", "hy"}, {"伊博语", "ig"},
        {"意大利语", "it"}, {"意第绪语", "yi"}, {"印地语", "hi"}, {"印尼语", "id"}, {"印尼爪哇语", "jw"},
        {"约鲁巴语", "yo"}, {"越南语", "vi"}};
    return list;
}

// The platform argument is the pair number that pair_of() returns, not the transmod value itself:
// local translation is stored as transmod 3 but is platform 2 here. The lists are function
// statics, built once on the first call, so the returned references stay valid while the program
// runs.
const QList<CodeItem> &post_languages(int platform, bool target)
{
    static const QList<CodeItem> a_source = [] {
        QList<CodeItem> l = {{"", ""}, {"中文(简体)", "zh-CN"}};
        return l + service_a_languages();
    }();
    // The target list offers Chinese last and in two scripts, while the source list has simplified
    // Chinese first and no traditional entry.
    static const QList<CodeItem> a_target = [] {
        QList<CodeItem> l = {{"", ""}};
        return l + service_a_languages() + QList<CodeItem>{{"中文(简体)", "zh-CN"}, {"中文(繁体)", "zh-TW"}};
    }();
    // Codes belong to their platform: Korean and Spanish are "kr" and "sp" here but "ko" and "es"
    // for service A. A code saved under one platform may therefore be missing from another's list.
    static const QList<CodeItem> b_source = {{"", ""},     {"中文", "zh-CN"}, {"英语", "en"},     {"日语", "ja"},
                                             {"韩语", "kr"}, {"法语", "fr"},    {"俄语", "ru"},     {"西班牙语", "sp"}};
    static const QList<CodeItem> b_target = {{"", ""},     {"英语", "en"}, {"日语", "ja"},     {"韩语", "kr"},
                                             {"法语", "fr"}, {"俄语", "ru"}, {"西班牙语", "sp"}, {"中文", "zh-CN"}};
    static const QList<CodeItem> l_source = {{"", ""}, {"中文(简体)", "zh-CN"}, {"中文(繁体)", "zh-TW"}};
    static const QList<CodeItem> l_target = {{"", ""}, {"中文(繁体)", "zh-TW"}, {"中文(简体)", "zh-CN"}};
    switch (platform) {
    case 0:
        return target ? a_target : a_source;
    case 1:
        return target ? b_target : b_source;
    default:
        return target ? l_target : l_source;
    }
}

// The language pair of a transmod value: 0 service A, 1 service B, 3 local; -1 none.
static int pair_of(int transmod)
{
    // Converts the stored button id to the index shared by Pan_lang, slang, dlang and
    // post_languages(). The two numberings part at local translation, where id 3 becomes index 2,
    // so a button id must never index those arrays directly.
    switch (transmod) {
    case 0:
        return 0;
    case 1:
        return 1;
    case 3:
        return 2;
    default:
        // Covers both an unchecked group, whose checkedId() is -1, and an id without language
        // lists such as 2. Callers must test for a negative result before indexing.
        return -1;
    }
}

// Binds the controls that map to one column each, then connects the signals. Controls whose values
// live inside a JSON column are not bound here: slang, dlang and TransItems go through
// writetranslang(), and filesubpath, syncookies, useftps and usesftp through writeconfigs(). A new
// control needs one of the two routes to be saved.
void TFrm_pz_post::buildcontrols()
{
    for (auto [col, e] : {std::pair{"URLchk", URLchk}, {"URLpost", URLpost}, {"URLreply", URLreply},
                          {"replyfield", replyfield}, {"ptitle", ptitle}, {"pcontent", pcontent}, {"puser", puser},
                          {"ppsw", ppsw}, {"psurl", psurl}, {"pfiles", pfiles}, {"URLfile", URLfile},
                          {"FTPserver", FTPserver}, {"FTPuser", FTPuser}, {"FTPpsw", FTPpsw}, {"pathfile", pathfile},
                          {"ftpproxyurl", ftpproxyurl}, {"ftpproxyuser", ftpproxyuser}, {"ftpproxypwd", ftpproxypwd},
                          {"postaddurl", postaddurl}, {"postreferer", postreferer}, {"postokcode", postokcode}})
        bind->text(QString::fromLatin1(col), e);
    bind->memo(QStringLiteral("userlist"), userlist);
    bind->memo(QStringLiteral("TransParas"), TransParas);
    bind->memo(QStringLiteral("postcookies"), postcookies);
    for (auto [col, b] : {std::pair{"isreply", isreply}, {"isubb", isubb}, {"iscrlf", iscrlf}, {"iscut", iscut},
                          {"accountmod", accountmod}, {"FTP", FTP}, {"isloginpost", isloginpost}})
        bind->boolean(QString::fromLatin1(col), b);
    bind->number(QStringLiteral("Len_t_s"), Len_t_s, 0, 99999, 1);
    bind->number(QStringLiteral("Len_t_l"), Len_t_l, 1, 99999, 1);
    bind->number(QStringLiteral("Len_c_s"), Len_c_s, 0, 9999999, 1);
    // The upper limit is beyond 32 bits, so the value has to stay a 64-bit integer on its way to
    // the database.
    bind->number(QStringLiteral("len_c_l"), len_c_l, 1, 9999999999LL, 1);
    bind->number(QStringLiteral("ftpdelay"), ftpdelay, 0, 9999, 0);
    // The last arguments here and for ftpproxyport, 21 and 80, are the standard FTP and HTTP
    // ports.
    bind->number(QStringLiteral("FTPport"), FTPport, 1, 99999, 21);
    bind->number(QStringLiteral("ftpproxyport"), ftpproxyport, 1, 99999, 80);
    bind->choice(QStringLiteral("codepage"), codepage);
    bind->choice(QStringLiteral("ftpisproxy"), ftpisproxy);
    bind->radio(QStringLiteral("transmod"), transmod);
    bind->radio(QStringLiteral("FTPpasv"), ftppasv);

    // Edits that may change the rule enable Apply.
    for (QLineEdit *e : {URLchk, URLpost, URLreply, replyfield, Len_t_s, Len_t_l, Len_c_s, len_c_l, usercodepage,
                         ptitle, pcontent, puser, ppsw, psurl, pfiles, URLfile, filesubpath, ftpdelay, FTPserver,
                         FTPport, FTPuser, FTPpsw, pathfile, ftpproxyurl, ftpproxyport, ftpproxyuser, ftpproxypwd,
                         postaddurl})
        connect(e, &QLineEdit::textChanged, this, &TFrm_pz_post::enableapply);
    // isreply and isloginpost are not in this list because their click handlers call enableapply()
    // themselves; usesftp and useftps do the same through sftp_clicked() and ftps_clicked().
    for (QCheckBox *b : {isubb, iscrlf, iscut, accountmod, FTP, syncookies})
        connect(b, &QCheckBox::toggled, this, &TFrm_pz_post::enableapply);
    for (QPlainTextEdit *e : {userlist, TransParas, TransItems})
        connect(e, &QPlainTextEdit::textChanged, this, &TFrm_pz_post::enableapply);
    connect(ftppasv, &QButtonGroup::idToggled, this, &TFrm_pz_post::enableapply);
    // These three count only when typed, not when another rule is shown.
    connect(postreferer, &QLineEdit::textEdited, this, &TFrm_pz_post::enableapply);
    connect(postokcode, &QLineEdit::textEdited, this, &TFrm_pz_post::enableapply);
    // QPlainTextEdit has no signal for typed text only, so keyboard focus stands in for it.
    // Cookies set by login_click() arrive while the focus is elsewhere and are posted there
    // directly.
    connect(postcookies, &QPlainTextEdit::textChanged, this, [this] {
        if (!bind->loading() && postcookies->hasFocus())
            enableapply();
    });

    connect(Btn_newrule, &QPushButton::clicked, this, &TFrm_pz_post::cmd_additem);
    connect(Btn_ok, &QPushButton::clicked, this, &TFrm_pz_post::okclick);
    connect(Btn_cancel, &QPushButton::clicked, this, &TFrm_pz_post::cancelclick);
    connect(Btn_apply, &QPushButton::clicked, this, &TFrm_pz_post::applyclick);
    // From here on the combo boxes use activated, and the check boxes clicked, which fire on user
    // action only. Changing the index or check mark from code, as showrule() does, does not run
    // these handlers.
    connect(codepage, &QComboBox::activated, this, &TFrm_pz_post::codepage_closed);
    connect(Btn_cptest, &QToolButton::clicked, this, &TFrm_pz_post::usercp_test);
    connect(usesftp, &QCheckBox::clicked, this, &TFrm_pz_post::sftp_clicked);
    connect(useftps, &QCheckBox::clicked, this, &TFrm_pz_post::ftps_clicked);
    connect(ftpisproxy, &QComboBox::activated, this, &TFrm_pz_post::proxy_states);
    for (int i = 0; i < 6; ++i)
        connect(Btn_sub[i], &QToolButton::clicked, this, [this, i] { subpath_button(i); });
    // buttonClicked is likewise silent when the binding or showrule() checks a button, which is
    // why showrule() calls platform_chosen() itself.
    connect(transmod, &QButtonGroup::buttonClicked, this, &TFrm_pz_post::platform_chosen);
    for (int p = 0; p < 3; ++p) {
        // The user-only signal matters most here: lang_closed() writes TransLang and posts, so a
        // signal that also fired on setCurrentIndex() would turn showing a rule into a save.
        connect(slang[p], &QComboBox::activated, this, [this, p] { lang_closed(p); });
        connect(dlang[p], &QComboBox::activated, this, [this, p] { lang_closed(p); });
    }
    connect(isloginpost, &QCheckBox::clicked, this, &TFrm_pz_post::loginpost_clicked);
    connect(isreply, &QCheckBox::clicked, this, &TFrm_pz_post::reply_clicked);
    connect(Btn_login, &QPushButton::clicked, this, &TFrm_pz_post::login_click);
    connect(Btn_title, &QPushButton::clicked, this, &TFrm_pz_post::title_click);
    connect(Grid, &TPostParaGrid::edited, this, &TFrm_pz_post::enableapply);
    connect(Grid, &TPostParaGrid::saverequested, this, [this] {
        savegrid();
        enableapply();
        // Comes after enableapply() because a disabled button cannot take the focus.
        Btn_apply->setFocus();
    });
    connect(Grid, &TPostParaGrid::exportrequested, this, [this](const QString &text) {
        // The window takes its text by reference, so it gets a copy; whatever it leaves in the
        // copy is dropped.
        QString t = text;
        open_ruletextwindow(this, 9, t);
    });
    connect(Grid, &TPostParaGrid::importrequested, this, [this] {
        // The rows come as the import window read them, values untouched.
        QList<ParaRow> rows;
        if (IO_importparams(this, rows))
            Grid->appendrows(rows);
        enableapply();
    });
    // Only the widgets listed here reach the focus-out branches of eventFilter(). A field that
    // needs a check on leaving must be added in both places.
    for (QWidget *w : std::initializer_list<QWidget *>{ptitle, pcontent, puser, psurl, pfiles, replyfield, usercodepage,
                                                       FTPserver, TransParas, TransItems, postokcode, postreferer})
        w->installEventFilter(this);
}

// Runs the checks and clean-ups that belong to leaving a field. The event is passed on in every
// case, so the widget still does its own focus-out handling.
bool TFrm_pz_post::eventFilter(QObject *o, QEvent *e)
{
    if (e->type() != QEvent::FocusOut)
        return QDialog::eventFilter(o, e);
    if (o == ptitle || o == pcontent || o == puser || o == psurl || o == pfiles || o == replyfield) {
        auto *box = static_cast<QLineEdit *>(o);
        // The object name doubles as the column name that checkname() hands to the binding for
        // restoring. Renaming one of these widgets without its column would break the restore.
        checkname(box, box->objectName());
    } else if (o == usercodepage) {
        usercp_exit();
    } else if (o == FTPserver) {
        ftpserver_exit();
    } else if (o == TransParas) {
        // Without a current rule the text is left untouched.
        if (bind->current())
            TransParas->setPlainText(tidy_lines(memo_plain(TransParas)));
    } else if (o == TransItems) {
        TransItems->setPlainText(tidy_lines(memo_plain(TransItems)));
    } else if (o == postokcode || o == postreferer) {
        trim_exit(static_cast<QLineEdit *>(o), o->objectName());
    }
    return QDialog::eventFilter(o, e);
}

// --- Showing a rule -------------------------------------------------------------------

void TFrm_pz_post::showrule()
{
    // The order of the steps below matters. The bound controls must already show the row, since
    // several steps read them; showconfigs() comes first because later steps depend on what it
    // sets or clears; the snapshot comes last so that it covers everything set here.
    if (!bind->current())
        return;
    Lname->setText(bind->value(QStringLiteral("name")).toString());
    showconfigs();
    // Needs the usesftp state that showconfigs() has just set.
    protocol_states();
    // Replies and simulated publishing exclude each other.
    if (isreply->isChecked()) {
        URLreply->setEnabled(true);
        // If a row has both flags set, replying wins: isloginpost is unchecked here, so the second
        // test below takes its else branch and keeps the login fields disabled while URLreply
        // stays enabled.
        isloginpost->setChecked(false);
        for (QWidget *w : std::initializer_list<QWidget *>{postaddurl, postcookies, postreferer})
            w->setEnabled(false);
    } else {
        URLreply->setEnabled(false);
    }
    if (isloginpost->isChecked()) {
        for (QWidget *w : std::initializer_list<QWidget *>{postaddurl, postcookies, postreferer})
            w->setEnabled(true);
        isreply->setChecked(false);
        URLreply->setEnabled(false);
    } else {
        for (QWidget *w : std::initializer_list<QWidget *>{postaddurl, postcookies, postreferer})
            w->setEnabled(false);
    }
    Grid->fill(bind->value(QStringLiteral("paralistvalue")).toString());
    proxy_states();
    // Must follow showconfigs(), which empties TransItems; the other way round, the items read
    // from TransLang would be erased.
    showtranslang();
    platform_chosen();
    // The box always holds its own rule's value, so a save never carries another rule's
    // custom code page into this one.
    usercodepage->setText(bind->value(QStringLiteral("usercodepage")).toString());
    Pan_usercp->setVisible(codepage->currentData().toString() == QLatin1String("1"));
    // What showing put into the controls is the rule as it is, not an edit: a NULL column
    // shown as its default stays NULL until the user changes it.
    bind->snapshot();
    Pages->setEnabled(true);
}

void TFrm_pz_post::showconfigs()
{
    // Everything is reset first, so a rule with empty or unreadable configs does not keep the
    // previous rule's settings on screen.
    filesubpath->clear();
    TransItems->clear();
    syncookies->setChecked(false);
    useftps->setChecked(false);
    usesftp->setChecked(false);
    const QString text = bind->value(QStringLiteral("configs")).toString();
    if (text.isEmpty()) {
        // Rules without a configs value take their subfolder from the ymupdir column. Once
        // writeconfigs() has stored an object, configs is no longer empty and ymupdir is not
        // consulted again.
        filesubpath->setText(legacy_subpath(bind->value(QStringLiteral("ymupdir")).toInt(), false));
        return;
    }
    JsonValue obj;
    if (!json_object(text, obj))
        return;
    QString sub = filesubpath->text();
    bool sync = false, ftps = false, sftp = false;
    JsonFields f(obj);
    f.text(QStringLiteral("filesubpath"), sub);
    // Each control is set only if the reader reports no failure after its field, otherwise it
    // keeps the reset value from above.
    if (!f.failed())
        filesubpath->setText(sub);
    f.boolean(QStringLiteral("syncookies"), sync);
    if (!f.failed())
        syncookies->setChecked(sync);
    f.boolean(QStringLiteral("useftps"), ftps);
    if (!f.failed())
        useftps->setChecked(ftps);
    f.boolean(QStringLiteral("usesftp"), sftp);
    if (!f.failed())
        usesftp->setChecked(sftp);
}

// Fills the items and the language pair of the checked platform from the JSON in TransLang. The
// items are shown whichever platform is checked; the two combo boxes are touched only when that
// platform has a pair.
void TFrm_pz_post::showtranslang()
{
    JsonValue obj;
    const bool isobj = json_object(bind->value(QStringLiteral("TransLang")).toString(), obj);
    if (isobj)
        TransItems->setPlainText(to_lf(json_text(obj, QStringLiteral("items"))));
    const int p = pair_of(transmod->checkedId());
    if (p < 0)
        return;
    if (!isobj) {
        slang[p]->setCurrentIndex(0);
        dlang[p]->setCurrentIndex(0);
        dlang[p]->setEnabled(false);
        return;
    }
    // findData() returns -1 for a code this platform does not offer, and max(0, -1) turns that
    // into entry 0, the empty one. For example, "kr" saved for service B has no match in service
    // A's list.
    slang[p]->setCurrentIndex(std::max(0, slang[p]->findData(json_text(obj, QStringLiteral("slang")))));
    dlang[p]->setCurrentIndex(std::max(0, dlang[p]->findData(json_text(obj, QStringLiteral("dlang")))));
    const bool source = !slang[p]->currentData().toString().isEmpty();
    // A target without a source is not allowed: the target goes back to the empty entry and stays
    // disabled, the same rule that lang_closed() applies.
    if (!source)
        dlang[p]->setCurrentIndex(0);
    dlang[p]->setEnabled(source);
}

// --- Writing the JSON columns ---------------------------------------------------------

void TFrm_pz_post::writetranslang()
{
    // The object is built anew each time with all three keys present, so a rule without a language
    // pair still stores empty slang and dlang beside its items.
    JsonValue obj = JsonValue::object();
    obj.set(QStringLiteral("slang"), JsonValue::string(QString()));
    obj.set(QStringLiteral("dlang"), JsonValue::string(QString()));
    obj.set(QStringLiteral("items"), JsonValue::string(QString()));
    const int p = pair_of(transmod->checkedId());
    if (p >= 0) {
        obj.set(QStringLiteral("slang"), JsonValue::string(slang[p]->currentData().toString()));
        obj.set(QStringLiteral("dlang"), JsonValue::string(dlang[p]->currentData().toString()));
    }
    obj.set(QStringLiteral("items"), JsonValue::string(trim32(to_crlf(memo_plain(TransItems)))));
    bind->setfield(QStringLiteral("TransLang"), json_write(obj));
    // Posts at once, and postrule() covers all pending edits of the rule, not just TransLang.
    postrule();
}

void TFrm_pz_post::writeconfigs()
{
    // Starts from the stored object so that keys other than the four set below are carried over.
    // Only when the column holds no object is a new one begun, with the four keys in a fixed
    // order.
    JsonValue obj;
    if (!json_object(bind->value(QStringLiteral("configs")).toString(), obj)) {
        obj = JsonValue::object();
        for (const char *k : {"filesubpath", "syncookies", "useftps", "usesftp"})
            obj.set(QString::fromLatin1(k), JsonValue::string(QString()));
    }
    obj.set(QStringLiteral("filesubpath"), JsonValue::string(trim32(filesubpath->text())));
    obj.set(QStringLiteral("syncookies"), JsonValue::boolean(syncookies->isChecked()));
    obj.set(QStringLiteral("useftps"), JsonValue::boolean(useftps->isChecked()));
    obj.set(QStringLiteral("usesftp"), JsonValue::boolean(usesftp->isChecked()));
    // The whole object goes back as one column value, so the four settings are saved together.
    bind->setfield(QStringLiteral("configs"), json_write(obj));
    postrule();
}

// Trims each line and drops the blank ones: " a ", an empty line and "b" become "a" and "b" joined
// by one LF. Text with nothing but blanks gives an empty string.
QString TFrm_pz_post::tidy_lines(const QString &text)
{
    QStringList lines = to_lf(text).split(QLatin1Char('\n'));
    // Runs from the last line to the first, so removing a line does not shift those still to be
    // visited.
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        const QString t = trim32(lines[i]);
        if (t.isEmpty())
            lines.removeAt(i);
        else
            lines[i] = t;
    }
    return lines.join(QLatin1Char('\n'));
}

// --- Field checks ---------------------------------------------------------------------

bool TFrm_pz_post::checkname(QLineEdit *box, const QString &column)
{
    // One refused character anywhere rejects the whole name; "a=b" fails at its second character.
    // An empty box passes.
    static const QString refused = QStringLiteral("<>=/@%'");
    for (const QChar c : box->text())
        if (refused.contains(c)) {
            if (checkflag)
                msgbox(QStringLiteral("名称不能含有“< > = / @ % ' ”等符号"));
            // The stored value replaces the whole typed name, not just the refused character. The
            // message above appears only while checkflag is still true, so repeated failures do
            // not repeat it until some check has passed.
            bind->restore(column);
            checkflag = false;
            box->setFocus();
            return false;
        }
    checkflag = true;
    return true;
}

bool TFrm_pz_post::usercp_exit()
{
    const QString t = trim32(usercodepage->text());
    bool ok = true;
    static const QRegularExpression whole(QStringLiteral("^\\d+$"));
    // A box on a hidden panel is not checked, because its number is in use only while the custom
    // entry is selected. An empty box is accepted too.
    if (Pan_usercp->isVisible() && !t.isEmpty() && !whole.match(t).hasMatch()) {
        msgbox(QStringLiteral("自定义CodePage应填写数字"));
        checkflag = false;
        ok = false;
        usercodepage->setFocus();
        usercodepage->selectAll();
    }
    // Posts only on a difference from the stored value, so just passing through the box writes
    // nothing.
    if (bind->current() && bind->value(QStringLiteral("usercodepage")).toString() != t) {
        bind->setfield(QStringLiteral("usercodepage"), usercodepage->text());
        postrule();
    }
    return ok;
}

void TFrm_pz_post::usercp_test()
{
    const QString t = trim32(usercodepage->text());
    static const QRegularExpression whole(QStringLiteral("^\\d+$"));
    // Anything but digits, including an empty box, ends the test without a message; usercp_exit()
    // is where the user is told about it.
    if (!whole.match(t).hasMatch())
        return;
    msgbox(codepage_known(t.toInt()) ? QStringLiteral("编码值(codepage)可用") : QStringLiteral("无效的编码值(codepage)"));
}

void TFrm_pz_post::codepage_closed()
{
    const bool custom = codepage->currentData().toString() == QLatin1String("1");
    Pan_usercp->setVisible(custom);
    // Choosing the custom entry brings back the number stored for this rule, so a user who tries
    // another code page and returns does not have to type it again.
    if (custom && bind->current())
        usercodepage->setText(bind->value(QStringLiteral("usercodepage")).toString());
    enableapply();
}

// --- Upload controls ------------------------------------------------------------------

void TFrm_pz_post::protocol_states()
{
    // SFTP rules out FTPS and the passive-mode choice: checking it disables G_pasv and both clears
    // and hides useftps, so a hidden box cannot stay checked and be saved by writeconfigs().
    const bool sftp = usesftp->isChecked();
    G_pasv->setEnabled(!sftp);
    if (sftp)
        useftps->setChecked(false);
    useftps->setVisible(!sftp);
}

void TFrm_pz_post::sftp_clicked()
{
    protocol_states();
    enableapply();
}

void TFrm_pz_post::ftps_clicked()
{
    // FTPS alone leaves the passive-mode choice available; only SFTP disables it.
    G_pasv->setEnabled(!usesftp->isChecked());
    enableapply();
}

void TFrm_pz_post::ftpserver_exit()
{
    // "sftp://" goes whole: taking only its "ftp://" left an "s" in front of the host.
    static const QRegularExpression prefix(QStringLiteral("s?ftp://|http://"), QRegularExpression::CaseInsensitiveOption);
    QString t = FTPserver->text();
    t.remove(prefix);
    if (t != FTPserver->text())
        FTPserver->setText(t);
}

void TFrm_pz_post::proxy_states()
{
    // With nothing selected the data is invalid and converts to 0, which counts as no proxy and
    // disables the four fields.
    const bool on = ftpisproxy->currentData().toInt() > 0;
    for (QLineEdit *e : {ftpproxyurl, ftpproxyport, ftpproxyuser, ftpproxypwd})
        e->setEnabled(on);
}

// Buttons 0 to 3 insert a ready-made date format, button 4 asks for a format, and button 5 asks
// for the name of a data item. The first five replace the whole subfolder, while a data item is
// inserted at the cursor, so it can be combined with text already there.
void TFrm_pz_post::subpath_button(int which)
{
    static const char *const forms[] = {"yyyy/mm/", "yyyymm/dd/", "yyyy/mmdd/", "yyyy/mm/dd/"};
    QString tag;
    if (which < 4) {
        tag_make(QString::fromLatin1(forms[which]), QStringLiteral("time"), tag);
        filesubpath->setText(tag);
        return;
    }
    auto *dlg = new TInputDlg(this);
    // inputresult is shared with the dialog, so it is emptied first to keep an earlier answer from
    // being taken for this one.
    inputresult.clear();
    setDlgmodal(which == 4 ? 5 : 1);
    dlg->ltip->setText(which == 4 ? QStringLiteral("请设置子目录格式：") : QStringLiteral("请填写对应采集规则数据项名称："));
    if (dlg->exec() != 1)
        return;
    if (which == 4) {
        tag_make(inputresult, QStringLiteral("time"), tag);
        filesubpath->setText(tag);
    } else {
        tag_make(inputresult, QStringLiteral("data"), tag);
        filesubpath->insert(tag);
    }
}

// --- Translation controls ---------------------------------------------------------------

void TFrm_pz_post::platform_chosen()
{
    const int p = pair_of(transmod->checkedId());
    // With no pair to show, panel 2 stays visible, so exactly one panel is shown whatever is
    // checked: transmod 0 shows panel 0, and transmod 3 or none shows panel 2.
    const int shown = p < 0 ? 2 : p;
    for (int i = 0; i < 3; ++i)
        Pan_lang[i]->setVisible(i == shown);
}

void TFrm_pz_post::lang_closed(int p)
{
    const bool source = !slang[p]->currentData().toString().isEmpty();
    // Clearing the target before writing keeps TransLang from storing a target language without a
    // source.
    if (!source)
        dlang[p]->setCurrentIndex(0);
    dlang[p]->setEnabled(source);
    // The pair is stored as soon as it is chosen, without waiting for Apply.
    if (bind->current())
        writetranslang();
    enableapply();
}

// --- Simulated publishing and replies ---------------------------------------------------

void TFrm_pz_post::loginpost_clicked()
{
    const bool on = isloginpost->isChecked();
    for (QWidget *w : std::initializer_list<QWidget *>{postaddurl, postcookies, postreferer})
        w->setEnabled(on);
    if (on) {
        // Goes through the binding rather than the check box, so the cleared isreply is recorded
        // for the row. reply_clicked() does the same in the other direction, which keeps the two
        // modes exclusive.
        bind->setfield(QStringLiteral("isreply"), 0);
        URLreply->setEnabled(false);
    }
    enableapply();
}

void TFrm_pz_post::reply_clicked()
{
    const bool on = isreply->isChecked();
    // Follows the check box both ways. Unchecking it does not turn simulated publishing back on,
    // and the login fields stay as they are until isloginpost is clicked.
    URLreply->setEnabled(on);
    if (on) {
        bind->setfield(QStringLiteral("isloginpost"), 0);
        postaddurl->setEnabled(false);
        postcookies->setEnabled(false);
        postreferer->setEnabled(false);
    }
    enableapply();
}

void TFrm_pz_post::login_click()
{
    const QString url = postaddurl->text();
    if (url.isEmpty() || url == QLatin1String("http://")) {
        msgbox(QStringLiteral("请填写正确登录网址"));
        return;
    }
    QString cookies;
    if (open_loginbrowser(this, url, QStringLiteral("post"), cookies)) {
        // Captured cookies replace the old ones and are posted at once. If the browser returns
        // false, the box and the stored row stay unchanged.
        postcookies->setPlainText(cookies);
        postrule();
    }
}

void TFrm_pz_post::title_click()
{
    // Inserts at the cursor and replaces any selected text, so the tag can be placed anywhere in
    // the address. The focus returns to the box so that typing can go on behind it.
    URLchk->insert(QStringLiteral("<%title%>"));
    URLchk->setFocus();
}

void TFrm_pz_post::trim_exit(QLineEdit *box, const QString &column)
{
    Q_UNUSED(column);
    const QString t = box->text();
    // Set only when trimming changes something, which spares the cursor position. setText() does
    // not emit textEdited, so trimming alone does not enable Apply for these two boxes.
    if (!t.isEmpty() && trim32(t) != t)
        box->setText(trim32(t));
}
