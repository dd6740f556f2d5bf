// The collection rule editor's data: binding the controls to the rule row, loading a
// rule, saving it, the field checks and the window's buttons.
#include "core/charset.h"
#include "core/checks.h"
#include "core/cleanuptags.h"
#include "core/dm.h"
#include "core/json.h"
#include "core/msg.h"
#include "core/records.h"
#include "core/runstate.h"
#include "core/settings.h"
#include "core/sqldb.h"
#include "core/steps.h"
#include "core/tags.h"
#include "core/text.h"
#include "core/ui/grouptree_ui.h"
#include "editors/help.h"
#include "editors/pz_cj.h"
#include "core/saverefusal.h"
#include "editors/win_regextool.h"
#include "editors/win_info.h"
#include "editors/web_view.h"
#include "engine/work.h"
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QSqlQueryModel>
#include <QStringConverter>
#include <QTabWidget>
#include <QTextBlock>
#include <QToolButton>

namespace {

// Binds the editor's controls to the columns of the selected rule's row, and loads, checks and
// saves that rule. The setters given to m_rule fill the controls, and user edits mark their column
// and enable 应用 through changed(). What has no column of its own (two options, the list pages, the
// user agents) travels as JSON in the configs column: Cj_Init unpacks it and configs_save packs it
// again. Cj_End runs the field checks in a fixed order, with m_saveok carrying the verdict from
// step to step, and then writes everything between m_rule.begin() and end(). The dialog's closing
// goes through done() to FormClose, which can refuse it. m_record is a loaded copy of the rule
// that several init steps read, so it has to be loaded before they run.
QSqlDatabase base_db() { return sql::db(TDM::base_connection()); }

} // namespace

// --- Binding ------------------------------------------------------------------------

void TFrm_pz_cj::bindMemo(QPlainTextEdit *m, const QString &column, bool listaffecting)
{
    // The row holds CRLF line ends and the memo LF, so both directions convert.
    m_rule.bind(column, [m] { return QVariant(to_crlf(memo_plain(m))); },
                [m](const QVariant &v) { m->setPlainText(to_lf(var_text(v))); });
    // textChanged also fires when code sets the text. The loading guard keeps the mere showing of
    // a rule from marking the column as edited.
    connect(m, &QPlainTextEdit::textChanged, this, [this, column, listaffecting] {
        if (m_rule.loading() || !m_rule.current())
            return;
        m_rule.modified(column);
        changed();
        // Only the user's own typing changes what the lists hold, not the tidying.
        if (listaffecting && !m_coding)
            m_listreset = true;
    });
    m->installEventFilter(this);
}

// Stores the box as 1 or 0. toggled fires for setChecked() too, so the handler has to ignore the
// loading of a rule.
void TFrm_pz_cj::bindCheck(QCheckBox *box, const QString &column)
{
    m_rule.bind(column, [box] { return QVariant(box->isChecked() ? 1 : 0); },
                [box](const QVariant &v) { box->setChecked(var_bool(v)); });
    connect(box, &QCheckBox::toggled, this, [this, column] {
        if (m_rule.loading() || !m_rule.current())
            return;
        m_rule.modified(column);
        changed();
    });
}

// emptyvalue stands in for a null or empty column; a stored 0 is a real value and goes to the box
// as 0. For getnum, bound with 10, an empty column shows 10 while "25" shows 25.
void TFrm_pz_cj::bindSpin(QSpinBox *box, const QString &column, int emptyvalue)
{
    m_rule.bind(column, [box] { return QVariant(box->value()); },
                [box, emptyvalue](const QVariant &v) {
                    box->setValue(v.isNull() || var_text(v).isEmpty() ? emptyvalue : var_int(v));
                });
    connect(box, &QSpinBox::valueChanged, this, [this, column] {
        if (m_rule.loading() || !m_rule.current())
            return;
        m_rule.modified(column);
        changed();
    });
}

void TFrm_pz_cj::bindControls()
{
    // A column bound without a getter is display only: the control fills from the row, and a write
    // needs an explicit setfield().
    m_rule.bind(QStringLiteral("name"), nullptr, [this](const QVariant &v) { DBname->setText(var_text(v)); });
    // 基本设置
    m_rule.bind(QStringLiteral("charset"), [this] { return charset->currentData(); },
                [this](const QVariant &v) {
                    // findData() gives -1 for a charset code the combo box does not offer; the
                    // first entry is shown then, so the box is not left without a selection.
                    const int i = charset->findData(var_int(v));
                    charset->setCurrentIndex(i < 0 ? 0 : i);
                });
    // activated comes from the user's choice and not from setCurrentIndex(), which is why no
    // loading guard is needed here.
    connect(charset, &QComboBox::activated, this, [this] {
        if (!m_rule.current())
            return;
        m_rule.modified(QStringLiteral("charset"));
        usercodepage_init();
        changed();
    });
    connect(btn_codepagetest, &QToolButton::clicked, this, &TFrm_pz_cj::codepageTest);
    usercodepage->installEventFilter(this);
    // The code page is not bound as a column. Typing just enables 应用; usercodepage_save compares
    // the text with m_record and writes it.
    connect(usercodepage, &QLineEdit::textEdited, this, [this] {
        if (m_rule.current())
            changed();
    });
    bindCheck(Compresspage, QStringLiteral("Compresspage"));
    bindCheck(RzDBCheckBox1, QStringLiteral("cachecontrol"));
    bindCheck(isurlencode, QStringLiteral("isurlencode"));
    bindCheck(RzDBCheckBox2, QStringLiteral("usegetpost"));
    bindCheck(RzDBCheckBox3, QStringLiteral("usessl"));
    bindCheck(listnorefer, QStringLiteral("listnorefer"));
    bindCheck(dbgetall, QStringLiteral("getall"));
    // A second connection beside bindCheck's, without a loading guard: the number box must follow
    // the check box when a rule is shown as well.
    connect(dbgetall, &QCheckBox::toggled, this, [this] { base_init(); });
    // This option lives in the configs JSON, so there is no column to mark; configs_save reads the
    // box when the rule is saved.
    connect(cbcontainheader, &QCheckBox::clicked, this, [this] { changed(); });
    bindSpin(accessdelay, QStringLiteral("accessdelay"), 0);
    bindSpin(DBlen_t, QStringLiteral("len_t"), 1);
    bindSpin(lentl, QStringLiteral("lentl"), 1);
    bindSpin(dbgetnum, QStringLiteral("getnum"), 10);
    // checkedId() is -1 while no button of the group is checked; qMax turns that into 0.
    m_rule.bind(QStringLiteral("sort"), [this] { return QVariant(qMax(0, dbsort->checkedId())); },
                [this](const QVariant &v) {
                    // An id with no button falls back to button 0, so a stored value outside the
                    // group's ids still shows a choice.
                    QAbstractButton *b = dbsort->button(var_int(v));
                    (b ? b : dbsort->button(0))->setChecked(true);
                });
    connect(dbsort, &QButtonGroup::idClicked, this, [this] {
        m_rule.modified(QStringLiteral("sort"));
        changed();
    });
    bindMemo(urlattr, QStringLiteral("urlattr"), true);
    bindMemo(ljxzlw, QStringLiteral("ljxzlw"), true);
    // 列表设置
    bindMemo(DBMUrllist, QStringLiteral("Urllist"), true);
    bindMemo(DBRLlist, QStringLiteral("RLlist"), true);
    bindMemo(DBMemo4, QStringLiteral("RLlisttitle"), true);
    bindMemo(dbedit4, QStringLiteral("Urlfile"), true);
    // 数据项, 采集页
    // The item and page columns are edited through their tabs' own editors.
    for (const char *c : {"userparaname", "userpararule", "userparaflag", "pagesname", "pagesitem", "pagesrule",
                          "pagesurl"})
        m_rule.bind(QString::fromLatin1(c), nullptr, [](const QVariant &) {});
    // 数据分页: two check boxes share the one mode column.
    m_rule.bind(QStringLiteral("subpageflag"), nullptr, [this](const QVariant &v) {
        // 1 checks subpageflag, 2 checks subpageflag2, and any other value leaves both clear. The
        // boxes exclude each other because both are derived from this single number.
        const int mode = var_int(v);
        subpageflag->setChecked(mode == 1);
        subpageflag2->setChecked(mode == 2);
    });
    // The column has no getter, so a click writes the mode itself and then puts it back through
    // the setter, which clears the other box. With mode 1 stored, checking subpageflag2 writes 2;
    // unchecking it again writes 0.
    auto modeclick = [this](QCheckBox *box, int value, QWidget *tab) {
        connect(box, &QCheckBox::clicked, this, [this, box, value, tab](bool on) {
            if (!m_rule.current())
                return;
            m_rule.setfield(QStringLiteral("subpageflag"), on ? value : 0);
            m_rule.put(QStringLiteral("subpageflag"), on ? value : 0);
            box->setChecked(on);
            // subpage_init may have disabled this tab's controls while the other mode was chosen,
            // so choosing the mode has to enable them again.
            if (on)
                for (QWidget *w : tab->findChildren<QWidget *>())
                    w->setEnabled(true);
            changed();
        });
    };
    modeclick(subpageflag2, 2, tablogic);
    modeclick(subpageflag, 1, tabcollect);
    // Both combo boxes show the same column. A page name that is not in their lists gives index
    // -1, which means no selection.
    m_rule.bind(QStringLiteral("spfrompage"), nullptr, [this](const QVariant &v) {
        for (QComboBox *c : {spfrompage, spfrompage2})
            c->setCurrentIndex(c->findText(var_text(v)));
    });
    for (QComboBox *c : {spfrompage, spfrompage2})
        connect(c, &QComboBox::activated, this, [this, c] {
            if (!m_rule.current())
                return;
            // setfield() records the choice in the row; put() then runs the setter, so the other
            // combo box follows.
            m_rule.setfield(QStringLiteral("spfrompage"), c->currentText());
            m_rule.put(QStringLiteral("spfrompage"), c->currentText());
            changed();
        });
    bindMemo(subpageRL2, QStringLiteral("subpageRL2"), true);
    bindMemo(subpageurl2, QStringLiteral("subpageurl2"), true);
    bindMemo(subpagecode, QStringLiteral("subpagecode"), true);
    bindMemo(subpageendcode, QStringLiteral("subpageendcode"), true);
    bindMemo(DBMRLpage, QStringLiteral("RLpage"), true);
    bindMemo(DBMRLpageurl, QStringLiteral("RLpageurl"), true);
    bindMemo(dbeURLpage, QStringLiteral("URLpage"), true);
    const std::pair<QLineEdit *, QString> edits[] = {{subpagestart, QStringLiteral("subpagestart")},
                                                    {subpageend, QStringLiteral("subpageend")},
                                                    {subpagestep, QStringLiteral("subpagestep")}};
    for (const auto &[e, col] : edits) {
        QLineEdit *edit = e;
        const QString c = col;
        const bool step = edit == subpagestep;
        // The step is handed over as a number and the other two fields as text. A blank step
        // counts as 1; text that is no number converts to 0 here, and numberExit replaces such a
        // step with 1 when the field is left.
        m_rule.bind(c, [edit, step]() -> QVariant {
            if (step)
                return edit->text().trimmed().isEmpty() ? 1 : edit->text().trimmed().toLongLong();
            return edit->text();
        }, [edit](const QVariant &v) { edit->setText(var_text(v)); });
        connect(edit, &QLineEdit::textEdited, this, [this, c, step] {
            m_rule.modified(c);
            changed();
            if (step)
                m_listreset = true;
        });
        // The filter lets eventFilter call numberExit when the focus leaves the field.
        edit->installEventFilter(this);
    }
    bindSpin(RzDBNumericEdit1, QStringLiteral("subpagemax"), 2);
    // bindSpin marks the column but knows nothing of m_listreset, so the effect on the lists is
    // added by this separate connection.
    connect(RzDBNumericEdit1, &QSpinBox::valueChanged, this, [this] {
        if (!m_rule.loading() && m_rule.current())
            m_listreset = true;
    });
    for (auto [g, col] : {std::pair{spcodevalid, QStringLiteral("spcodevalid")},
                          std::pair{spendcodevalid, QStringLiteral("spendcodevalid")}}) {
        QButtonGroup *group = g;
        const QString c = col;
        m_rule.bind(c, [group] { return QVariant(qMax(0, group->checkedId())); },
                    [group](const QVariant &v) {
                        // Anything but 1 selects button 0, so null and unexpected values show the
                        // same choice as 0.
                        QAbstractButton *b = group->button(var_int(v) == 1 ? 1 : 0);
                        b->setChecked(true);
                    });
        connect(group, &QButtonGroup::idClicked, this, [this, c] {
            m_rule.modified(c);
            changed();
        });
    }
    // 文件下载
    bindCheck(DBdown, QStringLiteral("down"));
    connect(DBdown, &QCheckBox::toggled, this, [this] {
        // Showing another rule is no change of the downloads: only the user's click counts.
        if (!m_rule.loading() && m_rule.current())
            m_listreset = true;
    });
    bindMemo(DBfiletype, QStringLiteral("filetype"), true);
    bindMemo(DBfiledownurl, QStringLiteral("filedownurl"), true);
    bindMemo(filedownsign, QStringLiteral("filedownsign"), true);
    // 访问设置
    bindMemo(DBURLlogin, QStringLiteral("URLlogin"), false);
    bindMemo(lgcookies, QStringLiteral("lgcookies"), true);
    connect(btn_login, &QPushButton::clicked, this, &TFrm_pz_cj::btn_loginClick);
    connect(cbsyncookies, &QCheckBox::clicked, this, [this] { changed(); });
    connect(useragents, &QListWidget::itemChanged, this, [this] { changed(); });
    useragents->installEventFilter(this);
    // cjconfig holds the raw JSON of the rule. configs_save parses this text and sets its own keys
    // in it, so the memo must hold the current rule's configs before a save.
    m_rule.bind(QStringLiteral("configs"), nullptr, [this](const QVariant &v) {
        const QSignalBlocker b(cjconfig);
        cjconfig->setPlainText(var_text(v));
    });
    // Exit handlers of the rule fields.
    for (QPlainTextEdit *m : {DBMUrllist, DBRLlist, DBMemo4, dbedit4, subpageRL2, subpageurl2, dbeURLpage, DBURLlogin,
                              DBMRLpage, DBMRLpageurl})
        m->installEventFilter(this);
}

// --- TCjEditor ----------------------------------------------------------------------

QVariant TFrm_pz_cj::value(const QString &column) const { return m_rule.shown(column); }

// For writes that do not come from a bound control: the row is changed first, then the control is
// made to show the value. Without a current rule the call does nothing.
void TFrm_pz_cj::setValue(const QString &column, const QVariant &v)
{
    if (!m_rule.current())
        return;
    m_rule.setfield(column, v);
    m_rule.put(column, v);
    changed();
}

// A refusal is reported here through writefailed(), which also clears m_saveok, so callers may
// ignore the result and still find the save marked as failed.
bool TFrm_pz_cj::post()
{
    // Inside Cj_End the write waits for its end, which reports a refusal once.
    if (m_rule.post())
        return true;
    writefailed();
    return false;
}

void TFrm_pz_cj::reload()
{
    // Pending edits are posted before the record is loaded again, because cjrule_load fetches the
    // rule by its id and would otherwise not reflect them.
    if (m_rule.current()) {
        post();
        cjrule_load(m_record, QString::number(m_rule.id()));
    }
}

void TFrm_pz_cj::changed() { Btn_do->setEnabled(true); }

// --- Creating, loading and saving ---------------------------------------------------

void TFrm_pz_cj::FormCreate()
{
    m_listreset = false;
    m_mlistpages.clear();
    workflag = false;
    if (DM && DM->FQwork)
        DM->FQwork->clear();
    // A small query tests that the group table can be read before the rules are opened. If either
    // fails, m_initok stays false and the tree is not filled.
    const bool groups = sql::exec(base_db(), QStringLiteral("select g_id from glist limit 1"));
    if (!groups || !m_rule.open()) {
        msgbox(QStringLiteral("数据初始失败，请确认没有其他应用程序打开数据库！"));
        return;
    }
    ruletree_init(T_cj, QStringLiteral("cj"), m_ready);
    m_initok = true;
    T_cjChange(T_cj->currentItem());
    // This comes last because showing a rule can call changed(), as login_init does when it fills
    // in a login address; the window should open with nothing to apply.
    Btn_do->setEnabled(false);
}

// Fills what the bound setters do not cover, once the rule is the current row of m_rule. The order
// matters: the configs values and m_record come first, since the init calls further down read
// them.
void TFrm_pz_cj::Cj_Init()
{
    // Cleared before the check for a current rule, so the list pages of the rule shown earlier do
    // not linger when there is none.
    m_mlistpages.clear();
    if (!m_rule.current())
        return;
    // Everything taken from configs is reset first: with an empty or unreadable JSON text the rule
    // then shows both options off and no user agents, not those of the previous rule.
    cbsyncookies->setChecked(false);
    cbcontainheader->setChecked(false);
    useragents->clear();
    const QString c = var_text(m_rule.value(QStringLiteral("configs")));
    JsonValue o;
    if (!c.isEmpty() && json_object(c, o)) {
        cbsyncookies->setChecked(json_bool(o, QStringLiteral("syncookies")));
        cbcontainheader->setChecked(json_bool(o, QStringLiteral("containheader")));
        m_mlistpages = json_text(o, QStringLiteral("mlistpages"));
        // configs_save joins the rows with CRLF; converting to LF first lets the split below give
        // rows without a trailing carriage return.
        const QString ua = to_lf(json_text(o, QStringLiteral("useragents")));
        if (!ua.isEmpty()) {
            // Creating the rows and making them editable would emit itemChanged, which is
            // connected to changed() and would enable 应用 for a rule nobody has edited.
            const QSignalBlocker b(useragents);
            for (const QString &row : ua.split(QLatin1Char('\n'))) {
                auto *it = new QListWidgetItem(row, useragents);
                it->setFlags(it->flags() | Qt::ItemIsEditable);
            }
        }
    }
    // Must come before usercodepage_init and login_init, which take the code page and the list
    // addresses from m_record.
    cjrule_load(m_record, QString::number(m_rule.id()));
    base_init();
    usercodepage_init();
    subpage_init();
    if (zhengli_init)
        zhengli_init(zhenglipage);
    login_init();
    spfrompage_init();
    userparalist_init();
    listpages_init();
    pages_init();
    // Taken at the very end, when the controls hold the loaded state: FormClose compares against
    // it to see whether configs has to be written.
    m_configsshown = configs_state();
}

// Flattens the state into a list that can be compared as a whole: both options, the list pages
// text, then a string per user agent. With the first option on, the second off, no list pages and
// one agent "A", it is "1", "0", "", "A".
QStringList TFrm_pz_cj::configs_state() const
{
    QStringList s = {cbsyncookies->isChecked() ? QStringLiteral("1") : QStringLiteral("0"),
                     cbcontainheader->isChecked() ? QStringLiteral("1") : QStringLiteral("0"), m_mlistpages};
    for (int i = 0; i < useragents->count(); ++i)
        s << useragents->item(i)->text();
    return s;
}

void TFrm_pz_cj::base_init() { dbgetnum->setEnabled(!dbgetall->isChecked()); }

// Charset code 1 means a code page entered by the user; its panel is hidden for the others. The
// text comes from m_record, so switching the charset away and back shows the last saved value.
void TFrm_pz_cj::usercodepage_init()
{
    const bool user = charset->currentData().toInt() == 1;
    codepagepanel->setVisible(user);
    if (user)
        usercodepage->setText(m_record.usercodepage);
}

// Runs when the field is left and again from Cj_End. m_record takes the new text at once, so a
// second call with the same number finds nothing to write.
void TFrm_pz_cj::usercodepage_save()
{
    if (usercodepage->text().trimmed() == m_record.usercodepage)
        return;
    m_record.usercodepage = usercodepage->text();
    if (m_rule.current()) {
        m_rule.setfield(QStringLiteral("usercodepage"), usercodepage->text());
        post();
    }
}

void TFrm_pz_cj::login_init()
{
    if (!m_rule.current())
        return;
    QString url = var_text(m_rule.value(QStringLiteral("URLlogin")));
    if (url.size() >= 8)
        return;
    if (!m_record.have)
        return;
    QString first = trim32(to_lf(m_record.Urllist).section(QLatin1Char('\n'), 0, 0));
    url = tag_steps(first);
    if (url.size() > 8)
        setValue(QStringLiteral("URLlogin"), url);
}

void TFrm_pz_cj::spfrompage_init()
{
    const QStringList names = text_lines(trim32(col(QStringLiteral("pagesname"))));
    // Read before the lists are cleared. A page that was deleted or renamed is no longer found and
    // leaves the combo boxes without a selection.
    const QString cur = var_text(m_rule.shown(QStringLiteral("spfrompage")));
    for (QComboBox *c : {spfrompage, spfrompage2}) {
        const QSignalBlocker b(c);
        c->clear();
        c->addItems(names);
        c->setCurrentIndex(c->findText(cur));
    }
}

void TFrm_pz_cj::subpage_init()
{
    // Both tabs are enabled first, which undoes what an earlier mode disabled; otherwise going
    // from mode 2 to mode 1 would leave both tabs dead.
    for (QWidget *tab : {tablogic, tabcollect})
        for (QWidget *w : tab->findChildren<QWidget *>())
            w->setEnabled(true);
    const int mode = var_int(m_rule.shown(QStringLiteral("subpageflag")));
    // Mode 1 disables tablogic and mode 2 disables tabcollect. Any other mode disables neither,
    // and the method ends there.
    QWidget *off = mode == 1 ? tablogic : mode == 2 ? tabcollect : nullptr;
    if (!off)
        return;
    // The other mode's own check box has to stay usable, or the user could not switch to that
    // mode. The containers around it are spared below for the same reason: a disabled parent
    // disables its children.
    QWidget *keep = mode == 1 ? static_cast<QWidget *>(subpageflag2) : subpageflag;
    const QString help = mode == 1 ? QStringLiteral("Image5") : QStringLiteral("Image7");
    for (QWidget *w : off->findChildren<QWidget *>())
        if (w != keep && w->objectName() != help && !w->isAncestorOf(keep))
            w->setEnabled(false);
    // Test buttons stay usable only while their hook is set.
    for (QToolButton *b : testbuttons)
        if (!runtest)
            b->setEnabled(false);
}

void TFrm_pz_cj::Cj_End()
{
    m_saveok = true;
    m_savewhy.clear();
    m_writefailed = false;
    if (!m_rule.current())
        return;
    // The field checks first, the collection page being edited fifth: a rule with several
    // faults reports the first of the fixed order and has its other fields tidied meanwhile.
    // What the steps post is written at the end, as one statement.
    m_rule.begin();
    // The return values of the checks are not used here; a failed check reports itself through
    // fail(), which clears m_saveok.
    filetypeExit();
    // The guard is needed for more than speed: urlattrExit and filedownsignExit set m_saveok back
    // to true when they start, and would erase an earlier refusal if they ran after it.
    if (m_saveok)
        urlattrExit();
    if (m_saveok)
        filedownurlExit();
    if (m_saveok)
        filedownsignExit();
    if (m_saveok)
        pagessave();
    // The list page being edited goes with the rule too, into the working text stored below.
    if (m_saveok && m_listedited)
        listpage_store(m_listrow);
    // The code page and the configs text are stored once the checks and the page saves have
    // passed. configs_save has to follow listpage_store, since it writes m_mlistpages.
    if (m_saveok) {
        usercodepage_save();
        configs_save();
    }
    // end() is reached after a failed check too, so each begin() above has its counterpart.
    if (!m_rule.end())
        writefailed();
}

void TFrm_pz_cj::writefailed()
{
    // The edits stay pending in the window: the rule is kept, and the window stays open until
    // they are written or dropped with 取消.
    m_saveok = false;
    // Tells a refused write from a failed field check: 取消 and FormClose lift the first kind of
    // failure themselves, since the fields need no correction.
    m_writefailed = true;
    report_refused(QStringLiteral("规则保存失败，修改未保存"), m_rule.lasterror());
}

// Merges the window's state into the JSON the rule already has, so keys that are not set here are
// carried over. If the text is empty or cannot be parsed, the template is the starting point.
void TFrm_pz_cj::configs_save()
{
    if (!m_rule.current())
        return;
    JsonValue tmpl;
    json_object(kCjConfigsTemplate, tmpl);
    JsonValue o;
    const QString text = memo_plain(cjconfig);
    if (text.isEmpty() || !json_object(text, o))
        o = tmpl;
    o.set(QStringLiteral("syncookies"), JsonValue::boolean(cbsyncookies->isChecked()));
    o.set(QStringLiteral("containheader"), JsonValue::boolean(cbcontainheader->isChecked()));
    o.set(QStringLiteral("mlistpages"), JsonValue::string(m_mlistpages));
    QStringList rows;
    for (int i = 0; i < useragents->count(); ++i)
        rows << useragents->item(i)->text();
    o.set(QStringLiteral("useragents"), JsonValue::string(trimwide(rows.join(QStringLiteral("\r\n")))));
    const QString out = json_write(o);
    {
        const QSignalBlocker b(cjconfig);
        cjconfig->setPlainText(out);
    }
    m_rule.setfield(QStringLiteral("configs"), out);
    m_rule.post();
    // The state now handed to the row becomes the reference, so closing afterwards does not store
    // the same configs again.
    m_configsshown = configs_state();
}

// Saves and keeps the window open. m_listreset is not acted on here; Btn_okClick evaluates it.
void TFrm_pz_cj::Btn_doClick()
{
    if (m_rule.current()) {
        // The write reads the row back: no second write, and no second wait on a database
        // another program holds.  A refused check or write keeps the edits, and 应用 with them.
        Cj_End();
        if (!m_saveok)
            return;
    }
    Btn_do->setEnabled(false);
}

// Checks the collection pages, saves the rule and closes the window. A failed page check returns
// before anything is saved and opens the pages tab.
void TFrm_pz_cj::Btn_okClick()
{
    if (m_rule.current()) {
        // The pages are checked as they will be stored: the pages typed on their tab count.
        // The check reads nothing else of the rule, so the row is not read again first: a
        // database held by another program is waited for once, by the save.
        TRDataCj pages = m_record;
        pages.pagesname = var_text(m_rule.shown(QStringLiteral("pagesname")));
        pages.pagesitem = var_text(m_rule.shown(QStringLiteral("pagesitem")));
        pages.pagesrule = var_text(m_rule.shown(QStringLiteral("pagesrule")));
        pages.pagesurl = var_text(m_rule.shown(QStringLiteral("pagesurl")));
        if (!cjpages_check(pages)) {
            msgbox(QStringLiteral("采集页尚未设置或设置错误"));
            PageControl1->setCurrentIndex(3);
            return;
        }
        Cj_End();
        // A setting that decides what the lists collect was changed, so entries gathered under the
        // old rule no longer fit: the work queue and the list rows with postflag 0 are removed.
        // Rows with another postflag stay.
        if (m_listreset && DM) {
            if (DM->FQwork)
                DM->FQwork->clear();
            sql::exec(DM->FconnData(), QStringLiteral("DELETE FROM list where postflag=:postflag "),
                      {{QStringLiteral(":postflag"), 0}});
        }
    }
    if (m_saveok)
        accept();
}

// The row's edits are dropped before reject(), because closing runs through done() into FormClose,
// which posts whatever is still pending.
void TFrm_pz_cj::Btn_cancelClick()
{
    if (m_rule.current())
        m_rule.cancel();
    // Once the edits are dropped, nothing is left that the database refused.
    if (m_writefailed) {
        m_writefailed = false;
        m_saveok = true;
        m_savewhy.clear();
    }
    // Tells FormClose to skip the list page editor and the configs text, which m_rule.cancel()
    // does not cover. It is reset afterwards because the close can be refused and the window used
    // again.
    m_cancelling = true;
    reject();
    m_cancelling = false;
}

// accept() and reject() both end here, which makes this the one place to stop a close. m_closed
// keeps the closing work from running twice.
void TFrm_pz_cj::done(int r)
{
    if (!m_closed && !FormClose())
        return;
    QDialog::done(r);
}

// Answers false to keep the window open: after a refused check, or when the final write fails. The
// shutdown steps at the end run after both are passed, since they close the rule.
bool TFrm_pz_cj::FormClose()
{
    // The selected rule is remembered so its id can be stored in the base table below; with a
    // group or nothing selected, the previous reccj stays.
    QTreeWidgetItem *n = T_cj->currentItem();
    if (n && !node_isgroup(n))
        rdatabase.reccj = node_data(n).id.toInt();
    // A write the database refused is tried again below: the fields passed their checks.
    if (m_writefailed) {
        m_writefailed = false;
        m_saveok = true;
        m_savewhy.clear();
    }
    // A list page still being edited is kept, as the typed fields are; 取消 drops it.
    if (!m_cancelling && m_listedited && m_rule.current())
        listpage_store(m_listrow);
    if (!m_saveok) {
        // The window stays open until the refused check passes: say which one.
        msgbox(m_savewhy.isEmpty() ? QStringLiteral("规则设置有误，请按提示修改后再关闭") : m_savewhy);
        return false;
    }
    // What the window still holds is written before it goes, the options, list pages and
    // user agents of the configs column included, in one statement; a refused write keeps it
    // open.  The rule is not read again on the way out, so a database held by another program
    // is waited for once.
    if (m_rule.current()) {
        // configs_save posts as well, so begin() and end() bracket it with the typed fields and
        // the database sees one write.
        m_rule.begin();
        if (!m_cancelling && configs_state() != m_configsshown)
            configs_save();
        m_rule.post();
        if (!m_rule.end()) {
            writefailed();
            return false;
        }
    }
    // Set before the rule is closed: fields losing the focus from here on must not run their exit
    // handlers, and eventFilter tests this flag.
    m_closed = true;
    if (m_rule.isopen())
        sql::exec(base_db(), QStringLiteral("update base set reccj=:reccj"),
                  {{QStringLiteral(":reccj"), rdatabase.reccj}});
    m_rule.close();
    // The grid shows again what it showed before the window opened.
    if (Frm_work)
        Frm_work->refreshworkquery();
    closehelpwin(this);
    // A step test still showing its log ends with the editor; the regex tool outlives it.
    testinfo_close();
    regextool_release(this);
    return true;
}

void TFrm_pz_cj::keyPressEvent(QKeyEvent *e)
{
    // Esc is 取消: the pending edit is dropped, not saved by the closing refresh.
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        Btn_cancelClick();
        return;
    }
    QDialog::keyPressEvent(e);
}

// --- Field checks -------------------------------------------------------------------

void TFrm_pz_cj::setMemo(QPlainTextEdit *m, const QString &text)
{
    // Unchanged text is left alone, because setPlainText() would move the caret, drop the undo
    // history and mark the column as edited.
    if (memo_plain(m) == text)
        return;
    // textChanged fires inside setPlainText(), so the flag is up exactly while bindMemo's handler
    // runs: the column is marked, but m_listreset is not set.
    m_coding = true;
    m->setPlainText(text);
    m_coding = false;
}

void TFrm_pz_cj::tidyLines(QPlainTextEdit *m, const std::function<bool(const QString &)> &stop)
{
    QStringList lines = memo_plain(m).split(QLatin1Char('\n'));
    // Going backwards keeps the indexes still to be visited valid when a line is removed. The
    // lines " a ", "" and "b " become "a" and "b". If stop() ends the walk, the lines below that
    // point are already tidied and the ones above remain as typed.
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        if (stop && stop(lines[i]))
            break;
        const QString t = trim32(lines[i]);
        if (t.isEmpty())
            lines.removeAt(i);
        else
            lines[i] = t;
    }
    setMemo(m, lines.join(QLatin1Char('\n')));
}

// Marks the save as failed and leads the user to the field. The tab is switched first, since a
// field on a hidden page cannot take the focus, and the focus is set after the message box has
// closed.
void TFrm_pz_cj::fail(QWidget *tab, QWidget *field, const QString &message)
{
    m_saveok = false;
    PageControl1->setCurrentWidget(tab);
    msgbox(message);
    field->setFocus();
    if (auto *m = qobject_cast<QPlainTextEdit *>(field))
        m->selectAll();
    else if (auto *e = qobject_cast<QLineEdit *>(field))
        e->selectAll();
}

// Finds the page that contains the field at whatever depth, so the checks need not know the tab
// order. If no page contains it, the current page is returned and fail() switches nowhere.
static QWidget *tab_of(QTabWidget *tabs, QWidget *w)
{
    for (int i = 0; i < tabs->count(); ++i)
        if (tabs->widget(i)->isAncestorOf(w))
            return tabs->widget(i);
    return tabs->currentWidget();
}

bool TFrm_pz_cj::filetypeExit()
{
    if (!m_rule.current())
        return true;
    bool ok = true;
    // One extension a line: the downloads match "\.(?:line)", so a list parted by commas on one
    // line matches no file at all.
    const QString refused = QStringLiteral("* \" | < > : / \\ ? = [ ]  @ % . ' ` ,");
    // A line such as "jpg,png" is refused for its comma. The text stays in the field for the user
    // to correct; just its blanks are tidied afterwards.
    if (keyword_any(memo_plain(DBfiletype), refused)) {
        fail(tab_of(PageControl1, DBfiletype), DBfiletype,
             QStringLiteral("扩展名不能含有 * \" | < > : / \\ ? = [ ]  @ % . ' ` 等符号"));
        ok = false;
    }
    tidyLines(DBfiletype);
    return ok;
}

bool TFrm_pz_cj::urlattrExit()
{
    if (!m_rule.current())
        return true;
    // The verdict is taken anew, so a field the user has corrected lifts the refusal that would
    // keep FormClose from closing.
    m_saveok = true;
    m_savewhy.clear();
    bool ok = true;
    if (trim32(memo_plain(urlattr)).isEmpty()) {
        fail(tab_of(PageControl1, urlattr), urlattr, QStringLiteral("HTMl网址标记属性名需要至少一个"));
        ok = false;
    }
    tidyLines(urlattr);
    return ok;
}

void TFrm_pz_cj::filedownurlExit()
{
    if (m_rule.current())
        tidyLines(DBfiledownurl);
}

void TFrm_pz_cj::ljxzlwExit()
{
    if (m_rule.current())
        tidyLines(ljxzlw);
}

bool TFrm_pz_cj::filedownsignExit()
{
    if (!m_rule.current())
        return true;
    m_saveok = true;
    m_savewhy.clear();
    // An empty list of attribute names matters just when downloads are enabled; with DBdown off it
    // passes.
    if (DBdown->isChecked() && trim32(memo_plain(filedownsign)).isEmpty()) {
        fail(tab_of(PageControl1, filedownsign), filedownsign, QStringLiteral("启用下载时，HTMl文件标记属性名需要至少一个"));
        tidyLines(filedownsign);
        return false;
    }
    // Refuses space, form feed, tab, vertical tab and the full-width space U+3000 anywhere in a
    // name.
    static const QRegularExpression name(QStringLiteral("^[^ \\f\\t\\v\u3000]+$"),
                                         QRegularExpression::CaseInsensitiveOption);
    bool bad = false;
    // The walk stops at the first bad line from the bottom, so bad keeps that verdict. Lines are
    // matched as typed, before trimming: "data src" and " src" both fail, while a blank line
    // passes and is dropped.
    tidyLines(filedownsign, [&bad](const QString &line) {
        bad = !trim32(line).isEmpty() && !name.match(line).hasMatch();
        return bad;
    });
    if (bad) {
        fail(tab_of(PageControl1, filedownsign), filedownsign, QStringLiteral("属性名不能有空格"));
        return false;
    }
    return true;
}

bool TFrm_pz_cj::usercodepageExit()
{
    bool ok = true;
    if (codepagepanel->isVisibleTo(this)) {
        const QString t = usercodepage->text().trimmed();
        bool num = false;
        t.toInt(&num);
        // An empty field is accepted as no code page; anything else must convert to an integer.
        if (!t.isEmpty() && !num) {
            fail(tab_of(PageControl1, usercodepage), usercodepage, QStringLiteral("自定义CodePage应填写数字"));
            ok = false;
        }
    }
    usercodepage_save();
    return ok;
}

void TFrm_pz_cj::ruleTagExit(QPlainTextEdit *m)
{
    if (!m_rule.current())
        return;
    const TPosMsg r = template_check(memo_plain(m), 0);
    // X is the 1-based start of the fault and 0 or less means none was found; Y is its length.
    // With X = 5 and Y = 3, the characters between positions 4 and 7 get selected. The limits to
    // the text length matter because QTextCursor refuses a position past the end.
    if (r.X > 0) {
        msgbox(QStringLiteral("规则标记使用错误，请修改"));
        // A memo that is disabled or hidden, as on the paging tab of the mode not chosen, gets the
        // message without the focus.
        if (m->isEnabled() && m->isVisibleTo(this)) {
            m->setFocus();
            QTextCursor c = m->textCursor();
            c.setPosition(qMin(r.X - 1, int(memo_plain(m).size())));
            c.setPosition(qMin(r.X - 1 + r.Y, int(memo_plain(m).size())), QTextCursor::KeepAnchor);
            m->setTextCursor(c);
        }
        return;
    }
    // The list URLs lose surrounding blanks; the area and analysis rules are kept as typed.
    if (m == DBMUrllist || m == DBMRLpage || m == DBMRLpageurl) {
        const QString t = trim32(memo_plain(m));
        if (t.size() != memo_plain(m).size())
            setMemo(m, t);
    }
}

void TFrm_pz_cj::singleMemoExit(QPlainTextEdit *m)
{
    if (!m_rule.current() || m->document()->isEmpty())
        return;
    // These fields hold a single line, so whatever follows the first line break is dropped: "a"
    // followed by "b" leaves "a".
    setMemo(m, trim32(m->document()->firstBlock().text()));
}

void TFrm_pz_cj::numberExit(QLineEdit *e)
{
    if (!m_rule.current())
        return;
    if (e == subpagestep) {
        // The increment runs from 1: an emptied field, or 0 (which would compose the first
        // page only), takes 1.
        bool num = false;
        // toLongLong() gives 0 for text that is no number, so such text, an empty field, 0 and a
        // negative step like -3 all end up as 1.
        if (e->text().trimmed().toLongLong(&num) < 1 || !num) {
            // setText() does not emit textEdited, so the column has to be marked by hand or the
            // corrected value would not count as an edit.
            e->setText(QStringLiteral("1"));
            m_rule.modified(QStringLiteral("subpagestep"));
        }
        return;
    }
    changed();
    bool num = false;
    e->text().trimmed().toLongLong(&num);
    if (!num) {
        e->setText(QStringLiteral("1"));
        // The object name serves as the column name here, so the names of subpagestart and
        // subpageend must match their columns.
        m_rule.modified(e->objectName());
        e->setFocus();
        msgbox(QStringLiteral("此处必须填写数字"));
    }
}

void TFrm_pz_cj::useragentsExit()
{
    // Trimming the rows is no edit by the user; the blocker keeps itemChanged from enabling 应用.
    // Deleting an item takes it out of the list, hence the walk from the end.
    const QSignalBlocker b(useragents);
    for (int i = useragents->count() - 1; i >= 0; --i) {
        QListWidgetItem *it = useragents->item(i);
        const QString t = trim32(it->text());
        if (t.isEmpty())
            delete it;
        else
            it->setText(t);
    }
}

bool TFrm_pz_cj::eventFilter(QObject *o, QEvent *e)
{
    // Exit handlers run while the window is open and a rule is current. Watched fields without a
    // handler of their own here, such as those of the list page and item editors, end up in
    // checkAndSaveField.
    if (field_left(e) && !m_closed && m_rule.current()) {
        if (o == DBfiletype)
            filetypeExit();
        else if (o == urlattr)
            urlattrExit();
        else if (o == DBfiledownurl)
            filedownurlExit();
        else if (o == filedownsign)
            filedownsignExit();
        else if (o == ljxzlw)
            ljxzlwExit();
        else if (o == usercodepage)
            usercodepageExit();
        else if (o == DBMUrllist || o == DBRLlist || o == DBMemo4 || o == DBMRLpage || o == DBMRLpageurl)
            ruleTagExit(static_cast<QPlainTextEdit *>(o));
        else if (o == dbedit4 || o == subpageRL2 || o == subpageurl2 || o == dbeURLpage || o == DBURLlogin)
            singleMemoExit(static_cast<QPlainTextEdit *>(o));
        else if (o == subpagestart || o == subpageend || o == subpagestep)
            numberExit(static_cast<QLineEdit *>(o));
        else if (o == useragents)
            useragentsExit();
        else
            checkAndSaveField(o);
    }
    // A cleanup combo box offers the groups as they are when its list opens.
    if ((e->type() == QEvent::MouseButtonPress || e->type() == QEvent::KeyPress) && (o == itemglz || o == itemhzl))
        cleanupCombos_fill();
    // Insert and Delete edit the list from the keyboard; answering true keeps the list widget from
    // handling the key too.
    if (e->type() == QEvent::KeyPress && o == useragents) {
        auto *k = static_cast<QKeyEvent *>(e);
        if (k->key() == Qt::Key_Insert) {
            addUseragentRow();
            return true;
        }
        if (k->key() == Qt::Key_Delete) {
            qDeleteAll(useragents->selectedItems());
            // Removing rows emits no itemChanged, so the change has to be announced here.
            changed();
            return true;
        }
    }
    return QDialog::eventFilter(o, e);
}

// --- Presets, cookies, code page ----------------------------------------------------

void TFrm_pz_cj::addUseragent(const QString &row)
{
    auto *it = new QListWidgetItem(row, useragents);
    it->setFlags(it->flags() | Qt::ItemIsEditable);
    changed();
}

void TFrm_pz_cj::addUseragentRow()
{
    // The new row is appended, so it is the last one when fetched below. If the user types
    // nothing, useragentsExit removes it once the list is left.
    addUseragent(QString());
    QListWidgetItem *it = useragents->item(useragents->count() - 1);
    useragents->setCurrentItem(it);
    useragents->editItem(it);
}

void TFrm_pz_cj::btn_loginClick()
{
    const QString url = memo_plain(DBURLlogin).trimmed();
    if (url.isEmpty() || url == QLatin1String("http://")) {
        msgbox(QStringLiteral("请填写正确登录网址"));
        return;
    }
    changed();
    // Handed over with the current cookies and read back afterwards; the column is set when the
    // browser reports success and a rule is still current.
    QString cookies = memo_plain(lgcookies);
    // Captured cookies are no typed change of what the lists collect: the unpublished
    // articles of the plans stay.
    if (open_loginbrowser(this, url, QStringLiteral("cj"), cookies) && m_rule.current())
        setValue(QStringLiteral("lgcookies"), to_crlf(cookies));
}

void TFrm_pz_cj::codepageTest()
{
    bool num = false;
    // Empty or non-numeric text ends the test silently; usercodepageExit is the one that complains
    // about text that is no number.
    const int cp = usercodepage->text().trimmed().toInt(&num);
    if (!num)
        return;
    msgbox(codepage_known(cp) ? QStringLiteral("编码(codepage)值可用") : QStringLiteral("无效的编码值(codepage)"));
}
