// The plan editor: showing a plan, the controls' edits and the save of the values kept
// outside the plain columns (timing window, logs and configs).
#include "core/appdir.h"
#include "core/checks.h"
#include "core/files.h"
#include "core/inifile.h"
#include "core/json.h"
#include "core/msg.h"
#include "core/random.h"
#include "core/records.h"
#include "core/settings.h"
#include "core/tags.h"
#include "core/ui/inputdlg.h"
#include "editors/binding.h"
#include "editors/pz_plan.h"
#include "editors/pz_plan_picker.h"
#include "engine/work.h"
#include "engine/work/scheduler.h"
#include <QButtonGroup>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimeEdit>
#include <QUrl>

namespace {

// Checks the button with that id, or clears the whole group when no button has it, as with the -1
// that showplan() passes for a missing value. An exclusive group does not let its checked button
// be unchecked, so exclusivity is lifted during the loop.
void setchecked(QButtonGroup *g, int id)
{
    if (QAbstractButton *b = g->button(id)) {
        b->setChecked(true);
        return;
    }
    g->setExclusive(false);
    for (QAbstractButton *b : g->buttons())
        b->setChecked(false);
    g->setExclusive(true);
}

// A stored time text read as the system writes times; invalid when it is none.
QTime readtime(const QString &text)
{
    const QString t = text.trimmed();
    for (const QString &f : {QStringLiteral("H:mm"), QStringLiteral("H:mm:ss"), QStringLiteral("HH:mm"),
                             QStringLiteral("HH:mm:ss")}) {
        // The first format that fits wins: "7:05" is read by H:mm, while "7:05:30" fails there and
        // is read by H:mm:ss.
        const QTime v = QTime::fromString(t, f);
        if (v.isValid())
            return v;
    }
    // The locale's short format is the last try. The result may be invalid, and showplan() then
    // puts the current time in the box.
    return QLocale().toTime(t, QLocale::ShortFormat);
}

// The characters Windows does not allow in a file name; prenamechange() tests the typed prefix
// against them.
const QString kForbiddenFileChars = QStringLiteral("\"*/:<>?\\|");

} // namespace

// Connects the controls to the plan and to 应用. Signals such as toggled, valueChanged and
// textChanged also fire when code sets a control, so their handlers check m_showing, and for bound
// columns plan.loading() too. textEdited and idClicked come from the user's own actions and need
// no such check.
void TFrm_plan::wireControls()
{
    wireTree();
    // Folder and file-name boxes are one line: a pasted text loses its line breaks before any
    // other handler sees it.
    for (QLineEdit *e : {prename, filepath, filesubpath, log_path})
        connect(e, &QLineEdit::textEdited, this, [e] { edit_droplinebreaks(e); });
    // Data-aware controls: the binding shows the plan's columns in them and writes their
    // edits; an edit enables 应用.
    for (auto [c, col] : {std::pair{selfchk, "selfchk"}, {forcepost, "forcepost"}, {deldownfile, "deldownfile"},
                          {delerrfile, "delerrfile"}, {keepfilename, "keepfilename"}, {istime, "istime"}}) {
        plan.boolean(QString::fromLatin1(col), c);
        connect(c, &QCheckBox::toggled, this, [this] {
            if (!m_showing && !plan.loading())
                enableapply();
        });
    }
    plan.text(QStringLiteral("filepath"), filepath);
    connect(filepath, &QLineEdit::textEdited, this, &TFrm_plan::enableapply);
    // The spin boxes show a NULL column as their default: that is no edit until the user
    // changes the box.
    for (auto [b, def] : {std::pair{plandelay, 30}, {dayaction, 0}, {postnum, 0}}) {
        // Plain copies, because a lambda cannot capture a structured binding before C++20.
        QSpinBox *box = b;
        const int empty = def;
        // The object name serves as the column name, so renaming one of these boxes would bind it
        // to another column.
        plan.bind(box->objectName(), [box] { return QVariant(box->value()); },
                  [box, empty](const QVariant &v) { box->setValue(var_int(v, empty)); });
    }
    // The id of the clicked button is the value stored in the column, so the ids given to the
    // group's buttons are part of the data; showplan() uses the same ids to check them again.
    auto bindradio = [this](QButtonGroup *g, const QString &col) {
        connect(g, &QButtonGroup::idClicked, this, [this, col](int id) {
            plan.setfield(col, id);
            enableapply();
        });
    };
    bindradio(postsort, QStringLiteral("postsort"));
    bindradio(chkmode, QStringLiteral("chkmode"));
    bindradio(samefile, QStringLiteral("samefile"));
    connect(plandelay, &QSpinBox::valueChanged, this, [this] {
        if (m_showing || plan.loading())
            return;
        plan.modified(QStringLiteral("plandelay"));
        enableapply();
    });
    // These two go through daylimitchange(), which besides enabling 应用 brings the stored count of
    // today's runs in line with dayaction.
    for (QSpinBox *b : {dayaction, postnum}) {
        const QString col = b->objectName();
        connect(b, &QSpinBox::valueChanged, this, [this, col] {
            if (m_showing || plan.loading())
                return;
            plan.modified(col);
            daylimitchange();
        });
    }
    connect(prename, &QLineEdit::textEdited, this, &TFrm_plan::prenamechange);

    // Values kept in configs, the timing window and the log page only enable 应用.
    auto apply = [this] {
        if (!m_showing)
            enableapply();
    };
    connect(plandelaymax, &QLineEdit::textChanged, this, apply);
    // textChanged is used here because the subfolder buttons fill the box with setText(), which
    // does not emit textEdited; their changes must enable 应用 too. The same holds for log_path and
    // its folder button.
    connect(filesubpath, &QLineEdit::textChanged, this, apply);
    connect(nosaveclist, &QCheckBox::toggled, this, apply);
    for (QTimeEdit *t : {starttime, endtime})
        connect(t, &QTimeEdit::timeChanged, this, apply);
    // Days are numbered 1 to 7 as in the saved timing text; index 0 is not used here.
    for (int n = 1; n <= 7; ++n)
        connect(week[n], &QCheckBox::toggled, this, apply);
    for (QCheckBox *c : {log_use, log_datainfo, log_datapost, log_dataresult})
        connect(c, &QCheckBox::toggled, this, apply);
    connect(log_type, &QButtonGroup::idClicked, this, apply);
    connect(log_cycle, &QButtonGroup::idClicked, this, apply);
    connect(log_path, &QLineEdit::textChanged, this, apply);
    connect(log_maxsize, &QSpinBox::valueChanged, this, apply);

    // Rule pickers and the rule editors beside them.
    for (const PlanRuleKind &k : plan_rulekinds()) {
        const QString kind = k.kind;
        // The table entry holds member pointers to the picker and its button, so one loop serves
        // each kind of rule and the handlers need only the kind's name.
        connect(this->*k.picker, &TRulePicker::closedUp, this, [this, kind](bool picked) { pickerclosed(kind, picked); });
        connect(this->*k.button, &QPushButton::clicked, this, [this, kind] { rulebuttonClick(kind); });
    }

    // Download folder and subfolder.
    connect(Btn_filepath, &QPushButton::clicked, this, [this] {
        const QString dir = QFileDialog::getExistingDirectory(this, QString(), filepath->text());
        if (dir.isEmpty() || !QDir(dir).exists() || !plan.current())
            return;
        plan.setfield(QStringLiteral("filepath"), QDir::toNativeSeparators(dir));
        enableapply();
    });
    // The order must match subpathbuttons[0] to [3]; buttons 4 and 5 ask for their text in a
    // dialog instead.
    const QStringList formats = {QStringLiteral("yyyy\\mm\\"), QStringLiteral("yyyymm\\dd\\"),
                                 QStringLiteral("yyyy\\mmdd\\"), QStringLiteral("yyyy\\mm\\dd\\")};
    for (int i = 0; i < formats.size(); ++i) {
        const QString f = formats[i];
        connect(subpathbuttons[i], &QPushButton::clicked, this, [this, f] {
            QString tag;
            tag_make(f, QStringLiteral("time"), tag);
            filesubpath->setText(tag);
        });
    }
    connect(subpathbuttons[4], &QPushButton::clicked, this, [this] {
        auto *dlg = new TInputDlg(this);
        setDlgmodal(5);
        dlg->ltip->setText(QStringLiteral("请设置子目录格式："));
        if (dlg->exec() != QDialog::Accepted)
            return;
        QString tag;
        // The typed text is taken from inputresult, not from the dialog object, so it has to be
        // read before another input dialog is opened.
        tag_make(inputresult, QStringLiteral("time"), tag);
        filesubpath->setText(tag);
    });
    connect(subpathbuttons[5], &QPushButton::clicked, this, [this] {
        auto *dlg = new TInputDlg(this);
        setDlgmodal(1);
        dlg->ltip->setText(QStringLiteral("请填写采集规则数据项名称："));
        if (dlg->exec() != QDialog::Accepted)
            return;
        QString tag;
        tag_make(inputresult, QStringLiteral("data"), tag);
        // insert() puts the data tag at the cursor and keeps the rest of the path, whereas the
        // time formats above replace the whole box.
        filesubpath->insert(tag);
    });

    // Log folder.
    connect(Btn_logpath, &QPushButton::clicked, this, [this] {
        // An empty box stands for the folder "log" under the program folder. The plain
        // concatenation relies on app_dir() ending in a separator.
        const QString start = log_path->text().isEmpty() ? app_dir() + QStringLiteral("log") : log_path->text();
        const QString dir = QFileDialog::getExistingDirectory(this, QString(), start);
        if (!dir.isEmpty() && QDir(dir).exists())
            log_path->setText(QDir::toNativeSeparators(dir));
    });
    connect(Btn_logopen, &QPushButton::clicked, this, [this] {
        const QString dir = log_path->text().isEmpty() ? app_dir() + QStringLiteral("log") : log_path->text();
        // When dir_ensure() cannot provide the log folder, the program folder is opened instead.
        const QString open = dir_ensure(dir) ? dir : app_dir();
        if (!msg_unattended())
            QDesktopServices::openUrl(QUrl::fromLocalFile(open));
    });

    connect(Btn_ok, &QPushButton::clicked, this, &TFrm_plan::Btn_okClick);
    connect(Btn_cancel, &QPushButton::clicked, this, &TFrm_plan::Btn_cancelClick);
    connect(Btn_apply, &QPushButton::clicked, this, &TFrm_plan::Btn_applyClick);
}

// The enabled state of 应用 is more than a look: saveplan() reads it to decide whether the timing
// window, logs and configs are written, so a handler for one of those values that does not come
// here leaves its change unsaved.
void TFrm_plan::enableapply() { Btn_apply->setEnabled(true); }

// Fills the controls from the current plan. m_showing is raised during the fill so that the change
// signals it sets off are not taken for edits, and a return added between raising and lowering it
// would leave those handlers dead.
void TFrm_plan::showplan()
{
    // Without a plan there is nothing to edit on the pages: their edits would go nowhere.
    PageControl->setEnabled(plan.current());
    if (!plan.current()) {
        Lname->clear();
        return;
    }
    m_showing = true;
    Lname->setText(plan.shown(QStringLiteral("name")).toString());
    setchecked(postsort, var_bool(plan.shown(QStringLiteral("postsort"))) ? 1 : 0);
    // -1 stands for a missing value and matches no button, so the group is shown with nothing
    // checked.
    setchecked(chkmode, var_int(plan.shown(QStringLiteral("chkmode")), -1));
    setchecked(samefile, var_int(plan.shown(QStringLiteral("samefile")), -1));
    prename->setText(plan.shown(QStringLiteral("prename")).toString());

    // configs, or the older subfolder column.
    nosaveclist->setChecked(false);
    QString subpath;
    bool nosave = false;
    int upper = 0;
    const QString configs = plan.shown(QStringLiteral("configs")).toString();
    JsonValue obj;
    if (!configs.isEmpty()) {
        if (json_object(configs, obj))
            JsonFields(obj)
                .text(QStringLiteral("filesubpath"), subpath)
                .boolean(QStringLiteral("nosaveclist"), nosave)
                .integer(QStringLiteral("plandelaymax"), upper);
    } else {
        // The older column is consulted only when configs is empty; a configs text that cannot be
        // parsed gives an empty subfolder instead.
        switch (var_int(plan.shown(QStringLiteral("ymdir")))) {
        case 1: subpath = QStringLiteral("<[time=yyyy\\mm\\]>"); break;
        case 2: subpath = QStringLiteral("<[time=yyyymm\\dd\\]>"); break;
        case 3: subpath = QStringLiteral("<[time=yyyy\\mm\\dd\\]>"); break;
        case 4: subpath = QStringLiteral("<[time=yyyy\\mmdd\\]>"); break;
        default: break;
        }
    }
    filesubpath->setText(subpath);
    nosaveclist->setChecked(nosave);
    // The box takes five digits: a stored value beyond it shows as the largest it takes, not
    // cut to its first five digits (which the next save would store).
    upper = qBound(0, qMax(upper, plandelay->value()), 99999);
    // The upper delay is never shown below plandelay: a stored 20 beside a plandelay of 30 shows
    // 30, and 250000 shows 99999. The plandelay box must therefore already hold this plan's value.
    plandelaymax->setText(QString::number(upper));

    // Timing window.
    const QStringList parts =
        section_get(QStringLiteral("autotime"), plan.shown(QStringLiteral("autotime")).toString()).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    const QTime now = QTime::currentTime();
    // "08:00;18:30;,1,3,5," gives three parts: start, end and days. Each day is looked up with a
    // comma on both sides, which is why the list begins and ends with one.
    if (parts.size() == 3) {
        const QTime s = readtime(parts[0]), e = readtime(parts[1]);
        starttime->setTime(s.isValid() ? s : now);
        endtime->setTime(e.isValid() ? e : now);
        for (int n = 1; n <= 7; ++n)
            week[n]->setChecked(parts[2].contains(QStringLiteral(",%1,").arg(n), Qt::CaseInsensitive));
    } else {
        // A plan without a readable window shows the present time and all seven days. These are
        // stored as soon as the plan is saved with 应用 enabled, whichever control enabled it.
        starttime->setTime(now);
        endtime->setTime(now);
        for (int n = 1; n <= 7; ++n)
            week[n]->setChecked(true);
    }

    // Plan log.
    const QString logs = plan.shown(QStringLiteral("logs")).toString();
    // Without stored logs the controls are set to fixed defaults, so nothing of the plan shown
    // before remains in them.
    if (logs.isEmpty()) {
        log_use->setChecked(false);
        setchecked(log_type, 0);
        log_path->clear();
        log_maxsize->setValue(100);
        setchecked(log_cycle, 2);
        log_datainfo->setChecked(true);
        log_datapost->setChecked(false);
        log_dataresult->setChecked(false);
    } else if (json_object(logs, obj)) {
        // The variables start from what the controls show, so a field that JsonFields leaves
        // untouched does not change its control.
        bool use = log_use->isChecked(), info = log_datainfo->isChecked(), post = log_datapost->isChecked(),
             result = log_dataresult->isChecked();
        int type = log_type->checkedId(), size = log_maxsize->value(), cycle = log_cycle->checkedId();
        QString path = log_path->text();
        JsonFields(obj)
            .boolean(QStringLiteral("use"), use)
            .integer(QStringLiteral("type"), type)
            .text(QStringLiteral("path"), path)
            .integer(QStringLiteral("maxsize"), size)
            .integer(QStringLiteral("cycle"), cycle)
            .boolean(QStringLiteral("data_info"), info)
            .boolean(QStringLiteral("data_post"), post)
            .boolean(QStringLiteral("data_result"), result);
        log_use->setChecked(use);
        setchecked(log_type, type);
        log_path->setText(path);
        log_maxsize->setValue(size);
        setchecked(log_cycle, cycle);
        log_datainfo->setChecked(info);
        log_datapost->setChecked(post);
        log_dataresult->setChecked(result);
    }

    // Rule pickers: none is picked when no rule has the stored id.
    rulecj->pick(plan.shown(QStringLiteral("rulecj")).toString());
    rulepost->pick(plan.shown(QStringLiteral("rulepost")).toString());
    rulemg->pick(plan.shown(QStringLiteral("rulemg")).toString());
    // Lowered only after the pickers and all other controls are set; from here on a change counts
    // as the user's.
    m_showing = false;
    // The plan's count of runs left today starts again at its limit when it differs from it.
    // Showing is no edit: the plan is written only when the user changes something in it.
    resetdaycount();
    // Clears the mark that saveplan() goes by, so a plan that was merely shown does not have its
    // timing window, logs and configs rewritten.
    Btn_apply->setEnabled(false);
}

// Builds the text that showplan() splits again: 08:00 to 18:30 on days 1, 3 and 5 gives
// <@autotime@>08:00;18:30;,1,3,5,<@/autotime@>. With no day checked the lone comma remains as the
// third part, so the plan comes back with no days instead of falling to the default of all seven.
QString TFrm_plan::autotime_text() const
{
    QString s = QStringLiteral("<@autotime@>") + starttime->time().toString(QStringLiteral("HH:mm")) +
                QLatin1Char(';') + endtime->time().toString(QStringLiteral("HH:mm")) + QStringLiteral(";,");
    for (int n = 1; n <= 7; ++n)
        if (week[n]->isChecked())
            s += QString::number(n) + QLatin1Char(',');
    return s + QStringLiteral("<@/autotime@>");
}

QString TFrm_plan::logs_text() const
{
    // Every key is first set to an empty string so that the object has the full set. currfilename
    // gets no other value below and is thus written empty on each save.
    JsonValue o = JsonValue::object();
    for (const char *k : {"use", "currfilename", "type", "path", "maxsize", "cycle", "data_info", "data_post",
                          "data_result"})
        o.set(QString::fromLatin1(k), JsonValue::string(QString()));
    o.set(QStringLiteral("use"), JsonValue::boolean(log_use->isChecked()));
    // checkedId() is -1 when no button is checked; qMax turns that into 0. Numbers are stored as
    // strings here, the flags as JSON booleans.
    o.set(QStringLiteral("type"), JsonValue::string(QString::number(qMax(0, log_type->checkedId()))));
    o.set(QStringLiteral("path"), JsonValue::string(log_path->text()));
    o.set(QStringLiteral("maxsize"), JsonValue::string(QString::number(log_maxsize->value())));
    o.set(QStringLiteral("cycle"), JsonValue::string(QString::number(qMax(0, log_cycle->checkedId()))));
    o.set(QStringLiteral("data_info"), JsonValue::boolean(log_datainfo->isChecked()));
    o.set(QStringLiteral("data_post"), JsonValue::boolean(log_datapost->isChecked()));
    o.set(QStringLiteral("data_result"), JsonValue::boolean(log_dataresult->isChecked()));
    return json_write(o);
}

// Starts from the object already in the plan, so keys that this window does not know survive the
// save. Only a text that is no JSON object is replaced by a new one.
QString TFrm_plan::configs_text() const
{
    JsonValue o;
    if (!json_object(plan.shown(QStringLiteral("configs")).toString(), o)) {
        o = JsonValue::object();
        o.set(QStringLiteral("filesubpath"), JsonValue::string(QString()));
        o.set(QStringLiteral("nosaveclist"), JsonValue::string(QString()));
        o.set(QStringLiteral("plandelaymax"), JsonValue::string(QStringLiteral("0")));
    }
    o.set(QStringLiteral("filesubpath"), JsonValue::string(filesubpath->text().trimmed()));
    o.set(QStringLiteral("nosaveclist"), JsonValue::boolean(nosaveclist->isChecked()));
    // Text that is no number becomes 0, which showplan() later raises to the value of plandelay.
    o.set(QStringLiteral("plandelaymax"), JsonValue::number(qint64(plandelaymax->text().trimmed().toInt())));
    return json_write(o);
}

// Returns true when there is no plan, because done() and Btn_okClick() stop on false and the
// window could not be closed. It leaves 应用 enabled; Btn_applyClick() disables it after a
// successful save.
bool TFrm_plan::saveplan()
{
    if (!plan.current())
        return true;
    // One statement writes the plan with its timing window, logs and configs: all or nothing.
    if (Btn_apply->isEnabled()) {
        // The three texts are built from the controls only now, and they must be set before save()
        // to go out in the same write as the bound columns.
        plan.setfield(QStringLiteral("autotime"), autotime_text());
        plan.setfield(QStringLiteral("logs"), logs_text());
        plan.setfield(QStringLiteral("configs"), configs_text());
    }
    return plan.save(QStringLiteral("方案保存失败，修改未保存"));
}

// Tells whether the current plan has each kind of rule, naming the lacking ones in one message.
// Btn_okClick() calls it after the save, so a false keeps the window open although the plan is
// already stored.
bool TFrm_plan::rulesset()
{
    if (!plan.current())
        return true;
    // A plan without one of its rules cannot run; the scheduler would only untick it later.
    const QString name = plan.shown(QStringLiteral("name")).toString();
    // Both tests are needed: a column holding 12 passes the first, but when rule 12 has been
    // deleted the picker finds no node for it and its id is empty.
    QStringList missing;
    for (const PlanRuleKind &k : plan_rulekinds())
        if (plan.shown(k.column).toLongLong() <= 0 || (this->*k.picker)->pickedId().isEmpty())
            missing << QStringLiteral("方案（") + name + QStringLiteral("）的“") + k.word +
                           QStringLiteral("规则”未设置，请修改！");
    if (missing.isEmpty())
        return true;
    msgbox(missing.join(QLatin1Char('\n')));
    PageControl->setCurrentIndex(0);
    return false;
}

void TFrm_plan::daylimitchange()
{
    if (!plan.current())
        return;
    enableapply();
    resetdaycount();
}

// Sets the runs left today to the limit in the box when the two differ. This goes straight to the
// ini file and not through the plan, so 取消 does not take it back.
void TFrm_plan::resetdaycount()
{
    if (!plan.current())
        return;
    const QString id = planid();
    // A new daily limit starts today's count afresh.
    IniFile ini(inifile_path());
    // The default -1 differs from a limit of 0, so a plan without an entry gets one even then.
    // With 3 stored under plan7 and 5 in the box, plan7 becomes 5 and plantime7 the present time.
    const int left = ini.readInteger(QStringLiteral("planday"), QStringLiteral("plan") + id, -1);
    if (left != dayaction->value()) {
        ini.writeInteger(QStringLiteral("planday"), QStringLiteral("plan") + id, dayaction->value());
        ini.writeString(QStringLiteral("planday"), QStringLiteral("plantime") + id, clock_now().toString(kPlanTimeFormat));
    }
}

// Runs on each edit by the user. A forbidden character anywhere in the text, typed or pasted,
// rejects the whole text and puts the plan's value back.
void TFrm_plan::prenamechange()
{
    const QString t = prename->text();
    bool bad = false;
    for (QChar c : kForbiddenFileChars)
        bad = bad || t.contains(c);
    if (bad) {
        msgbox(QStringLiteral("文件名不能含有* \" | < > : / \\ ? 等符号"));
        const QString stored = plan.value(QStringLiteral("prename")).toString();
        plan.setfield(QStringLiteral("prename"), stored);
        // setText() does not emit textEdited, so restoring the text does not call this handler
        // again.
        prename->setText(stored);
        prename->setFocus();
    } else {
        plan.setfield(QStringLiteral("prename"), t);
    }
    enableapply();
}

void TFrm_plan::fillpickers()
{
    rulecj->fill();
    rulemg->fill();
    rulepost->fill();
}

// Takes a closed picker's choice into the plan. closeUp() emits its signal directly, so when
// done() closes an open picker the column is set here before done() calls saveplan().
void TFrm_plan::pickerclosed(const QString &kind, bool picked)
{
    // Signals that arrive before the window is fully built are ignored.
    if (!m_created)
        return;
    enableapply();
    if (!picked || !plan.current())
        return;
    const QString column = plan_rulekind(kind).column;
    const QString id = (this->*plan_rulekind(kind).picker)->pickedId();
    plan.setfield(column, id.toInt());
    if (kind == QLatin1String("cj")) {
        // The rule is loaded only to warn about it: a message does not undo the pick.
        TRDataCj rule;
        cjrule_load(rule, id);
        if (cjrule_check(rule, QString()) > 0)
            msgbox(rule.errmsg);
        // Remembers the collection rule the plan had, for Btn_okClick() to compare with the stored
        // one. Only the first is kept: going from rule 3 to 5, applying, then to 8 leaves 3, and
        // picking 3 again makes the comparison find no change.
        if (id.toInt() != plan.value(column).toInt() && !cjchanged.contains(planid()))
            cjchanged.insert(planid(), plan.value(column));
    } else if (kind == QLatin1String("post")) {
        // The account warning is given only when the rule itself passed its check, so at most one
        // message appears.
        TRDataPost rule;
        postrule_load(rule, id);
        if (postrule_check(rule, QString()) > 0)
            msgbox(rule.errmsg);
        else if (const QString lost = postaccount_warning(rule.puser, rule.ppsw, rule.userlist); !lost.isEmpty())
            msgbox(lost);
    }
}

void TFrm_plan::openruleeditor(const QString &name)
{
    if (!Frm_work || !TFrm_work::haswindow(name))
        return;
    // The rule editor opens over this window, which holds the main window's guard.
    const bool was = editoropen;
    editoropen = false;
    Frm_work->openwindow(name);
    // Puts back the value found on entry, not a fixed true. The callers read the editor's result
    // straight afterwards, so openwindow() has to return only when the editor is done.
    editoropen = was;
}

void TFrm_plan::rulebuttonClick(const QString &kind)
{
    const PlanRuleKind &k = plan_rulekind(kind);
    TRulePicker *pk = this->*k.picker;
    // This field of rdatabase carries the rule both ways: the picker's rule is put in before the
    // editor opens, and what it holds afterwards is taken as the editor's choice.
    int &rec = rdatabase.*k.rec;
    rec = pk->text().isEmpty() ? 0 : pk->idOfCaption(pk->text()).toInt();
    openruleeditor(k.editor);
    // The editor may have added, renamed or deleted rules, so the tree is read again even when no
    // plan is current.
    pk->fill();
    if (!plan.current())
        return;
    const int chosen = rec;
    // 0 means that no rule was chosen, and the plan's own rule needs no question.
    if (chosen != 0 && chosen != plan.shown(k.column).toInt()) {
        if (msgbox(QStringLiteral("使用新选择的") + k.word + QStringLiteral("规则"), QStringLiteral("询问"), MsgKind::Question)) {
            plan.setfield(k.column, chosen);
            if (kind == QLatin1String("cj") && chosen != plan.value(k.column).toInt() && !cjchanged.contains(planid()))
                cjchanged.insert(planid(), plan.value(k.column));
        }
    }
    // Picks what the plan now holds, not what the editor chose: after a refusal the picker returns
    // to the plan's rule. A missing value becomes "0", which matches no group and leaves the
    // picker empty.
    pk->pick(QString::number(plan.shown(k.column).toInt()));
    pk->update();
}
