/*
 * Carries rules, cleanup groups and parameter values in and out as plain text through one modal
 * window with a text box. The entry points at the end reuse or make the window in frm_IO, show it
 * in a mode from 1 to 10 (odd exports, even imports) and collect its results as it finishes. The
 * import button hands the box's text to the parsing functions in the first half: a rule goes
 * straight into the database, while a group or parameter rows travel back through members of the
 * window. A text that is turned down leaves the window open and imported false.
 */
#include "editors/win_io.h"
#include "core/charset.h"
#include "core/dm.h"
#include "core/grouptree.h"
#include "core/json.h"
#include "core/msg.h"
#include "core/ruletext.h"
#include "core/sqldb.h"
#include "core/tags.h"
#include "core/text.h"
#include "core/ui/fonts.h"
#include "core/ui/grouptree_ui.h"
#include "editors/binding.h"
#include "editors/win_editor.h"
#include "engine/work.h"
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QShortcut>
#include <QSqlQuery>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

// Set by the constructor and cleared by the destructor, so null means that the next entry point
// makes a new window.
Tfrm_IO *frm_IO = nullptr;
// In bytes: 16 << 20 is 16777216. openFile takes a file of exactly this size and gives up on a
// larger one.
qint64 iofile_limit = qint64(16) << 20;

// ======================================================================================
// Rule texts
// ======================================================================================

namespace {


// ruletext_import and importRule look for this word before anything else, which keeps a text of
// one kind from being read as another.
QString header_word(const QString &kind)
{
    return QStringLiteral("QX") + kind_word(kind) + QStringLiteral("规则文本");
}

} // namespace

// Stores a rule text as one row of the kind's table. A name that is already there either replaces
// that row, if overwrite answers true, or gets a new unique name. The result stays not done on
// every early return, and its id and name are filled in after the commit.
RuleImport ruletext_import(const QString &text, const QString &kind, const QString &gid,
                           const std::function<bool()> &overwrite)
{
    RuleImport r;
    const QString table = kind_table(kind);
    // These cases return without a message; a text that has the right header but no name is
    // reported below.
    if (text.isEmpty() || table.isEmpty() || table == QLatin1String("plan") ||
        !text.contains(header_word(kind), Qt::CaseInsensitive))
        return r;
    const QString version = text_version(text);
    // Chooses how the name is decoded: a text of version 3.2.0 counts as UTF-8, one of 3.1.9 or
    // without a version does not.
    const bool utf8 = !version.isEmpty() && ver_compare(version, QStringLiteral("3.1.9")) > 0;
    QString raw;
    QString name;
    // Trimmed before decoding and again after it, since the decoded value can have blanks of its
    // own at the ends.
    if (text_block(text, QStringLiteral("name"), raw))
        name = trim32(value_decode(trim32(raw), utf8));
    if (name.isEmpty()) {
        msgbox(QStringLiteral("无效的规则文本"));
        return r;
    }

    QSqlDatabase db = sql::db(TDM::base_connection());
    if (!db.isOpen())
        db.open();
    // Several rows may share the name; the one with the lowest id is the one offered for
    // overwriting.
    const QVariant existing =
        sql::scalar(db, QStringLiteral("select id from %1 where name=:n order by id limit 1").arg(table),
                    {{QStringLiteral(":n"), name}});
    QString id;
    if (existing.isValid() && !existing.isNull()) {
        // Without an overwrite function the answer counts as no. An id that is still empty from
        // here on means insert, a filled one means update.
        if (overwrite && overwrite())
            id = existing.toString();
        else
            name = unique_value(table, name, QStringLiteral("name"));
    }

    // Column names come from the table itself; values are bound.
    const QStringList columns = sql::columns(db, table);
    // Looked up below by the lower-case column name, so the case used in the table does not
    // matter.
    const QMap<QString, QString> values = text_values(text, kind, columns);
    QStringList cols;
    sql::Params params;
    // Starts at 1: the first column is not written. A column the text does not mention is skipped
    // too, so an update keeps its stored value and an insert leaves it to the table's default.
    for (int i = 1; i < columns.size(); ++i) {
        const QString lc = columns.at(i).toLower();
        QVariant v;
        // The group and the name settled above win over whatever the text says for these two
        // columns.
        if (lc == QLatin1String("g_id"))
            v = gid;
        else if (lc == QLatin1String("name"))
            v = name;
        else if (values.contains(lc))
            v = values.value(lc);
        else
            continue;
        // The number is taken before the column is appended, so the first column written gets :p0
        // and sits at cols index 0. Both statements below rebuild the marks from that index; the
        // two lists must grow together.
        params.insert(QStringLiteral(":p") + QString::number(cols.size()), v);
        cols << columns.at(i);
    }

    QString statement;
    if (!id.isEmpty()) {
        QStringList sets;
        for (int i = 0; i < cols.size(); ++i)
            sets << cols.at(i) + QStringLiteral("=:p") + QString::number(i);
        statement = QStringLiteral("update %1 set %2 where id=:id").arg(table, sets.join(QLatin1Char(',')));
        params.insert(QStringLiteral(":id"), id.toLongLong());
    } else {
        QStringList marks;
        for (int i = 0; i < cols.size(); ++i)
            marks << QStringLiteral(":p") + QString::number(i);
        statement = QStringLiteral("insert into %1(%2) values(%3)")
                        .arg(table, cols.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
    }

    QString error;
    bool ok = db.transaction();
    if (ok) {
        QSqlQuery q(db);
        ok = sql::exec(q, statement, params, &error);
        if (ok && id.isEmpty()) {
            // An insert counts as done when the new id is known, because the result and the
            // caller's tree node need it. Otherwise the row is rolled back.
            const QVariant newid = q.lastInsertId();
            ok = newid.isValid() && !newid.isNull();
            id = newid.toString();
        }
        ok = ok && db.commit();
        // Also reached when the statement worked but the commit failed. When the transaction could
        // not be started at all, nothing was executed and there is nothing to undo.
        if (!ok)
            db.rollback();
    }
    if (!ok) {
        msgbox(QStringLiteral("规则导入失败，规则未保存") + (error.isEmpty() ? QString() : QStringLiteral("：") + error),
               QString(), MsgKind::Warning);
        return r;
    }
    r.done = true;
    // After a refused overwrite, id is that of the new row: with 7 existing and 12 inserted this
    // is false, with 7 updated it is true.
    r.overwritten = existing.isValid() && !existing.isNull() && id == existing.toString();
    r.id = id;
    r.name = name;
    // A shared rule that reads files of this machine can cut them into the addresses it asks
    // the web for: the user learns which rule does so before running it.
    if (kind.compare(QLatin1String("cj"), Qt::CaseInsensitive) == 0)
        r.localreads = listurls_local(values.value(QStringLiteral("urllist")));
    // The rule is already saved at this point; the message warns and does not undo the import.
    if (!r.localreads.isEmpty())
        msgbox(QStringLiteral("警告：导入的采集规则“%1”的列表网址读取本机文件：\r\n%2\r\n请确认规则来源可信后再使用。")
                   .arg(name, r.localreads.join(kCrlf)),
               QString(), MsgKind::Warning);
    return r;
}

// ======================================================================================
// Cleanup groups and parameter values
// ======================================================================================

bool cleanupgroup_fromtext(const QString &text, const QStringList &names, QString &name, QString &body)
{
    // The group is stored as a block of the rule's group list: a text that carries the list's
    // block markers ("<@", then "@>" somewhere after it) would end its own block early and open
    // blocks of other groups.  A plain search: a pattern's lazy run between the two ends at the
    // engine's match limit and lets markers far apart through.
    const qsizetype open = text.indexOf(QStringLiteral("<@"));
    // The search for the end mark starts at open + 2, behind the two characters of the start mark.
    // A "@>" that stands before the first "<@" does no harm.
    const bool marker = open >= 0 && text.indexOf(QStringLiteral("@>"), open + 2) >= 0;
    if (!text.contains(QStringLiteral("<%=%>")) || marker) {
        msgbox(QStringLiteral("无效的规则数据，请重新输入"));
        return false;
    }
    // Tries the plain name first, then the same name with 1, 2 and so on until one is free among
    // names.
    name = QStringLiteral("导入整理组");
    for (int i = 1; names.contains(name); ++i)
        name = QStringLiteral("导入整理组") + QString::number(i);
    // Drops the line breaks around separators that stand on a line of their own. The text is
    // wrapped in line breaks first so that a separator on its first or last line matches as well.
    body = replaceallci(kCrlf + text + kCrlf, kCrlf + QStringLiteral("<%~%>") + kCrlf, QStringLiteral("<%~%>"));
    return true;
}

QString cleanupgroup_names(const QStringList &names, const QString &name)
{
    return trim32((names + QStringList{name}).join(kCrlf));
}

// Appends the group as a block: name G and body B give "<@G@>B<@/G@>" on a new line. The block is
// found by its name, so the name must be the one added to the list by cleanupgroup_names.
QString cleanupgroup_items(const QString &zhengliitem, const QString &name, const QString &body)
{
    return trim32(zhengliitem) + kCrlf + QStringLiteral("<@") + name + QStringLiteral("@>") + body +
           QStringLiteral("<@/") + name + QStringLiteral("@>");
}

// Reads two layouts: without a separator, one name=value per line; with one, rows whose values may
// span lines. The first "=" splits a row, so "a=b=c" is name a with value "b=c". A row without "="
// has an empty value, and a row with an empty name is dropped.
QList<QPair<QString, QString>> paramvalues_fromtext(const QString &text)
{
    QList<QPair<QString, QString>> rows;
    const QString sep = QStringLiteral("<%~%>");
    if (!posci(sep, text)) {
        for (const QString &line : to_lf(text).split(QLatin1Char('\n'))) {
            const int eq = int(line.indexOf(QLatin1Char('=')));
            const QString n = eq < 0 ? line : line.left(eq);
            if (!n.isEmpty())
                rows.append({n, eq < 0 ? QString() : line.mid(eq + 1)});
        }
        return rows;
    }
    // The line break before a separator belongs to the layout, not to the value. "a=1", "2",
    // separator, "b=3" on four lines give a with the two-line value "1" and "2", and b with "3".
    QString t = replaceallci(text, kCrlf + sep, sep);
    // Line breaks travel as the kBr mark while the text is split. Names lose the mark, values get
    // CR LF back for it.
    t = replaceall(t, kCrlf, kBr);
    for (const QString &part : splitlist(t, sep, true)) {
        const int eq = int(part.indexOf(QLatin1Char('=')));
        QString n = eq < 0 ? part : part.left(eq);
        n.remove(kBr); // the line break that followed the separator
        if (n.isEmpty())
            continue;
        const QString v = eq < 0 ? QString() : replaceall(part.mid(eq + 1), kBr, kCrlf);
        rows.append({n, v});
    }
    return rows;
}

// The counterpart of paramvalues_fromtext. It does not escape marks inside values; paramvalue_mark
// finds those.
QString paramvalues_totext(const QList<QPair<QString, QString>> &rows)
{
    QStringList parts;
    for (const auto &r : rows)
        parts << r.first + QLatin1Char('=') + r.second;
    // Not trimmed: blanks and line breaks at the ends of the first name and the last value are
    // theirs.
    QString text = parts.join(kCrlf + QStringLiteral("<%~%>") + kCrlf);
    // A text without the separator is read line by line: a single row whose value holds a line
    // break would come back as a row per line.  A separator after it keeps it one row.
    if (rows.size() == 1 && (text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n'))))
        text += kCrlf + QStringLiteral("<%~%>");
    return text;
}

// Finds a mark in a value that a text with separators could not carry: the separator would cut the
// row in two, and the line-break mark would come back as a real line break. Empty when the value
// has neither.
QString paramvalue_mark(const QString &value)
{
    // As the reader finds them: the line-break mark only as written, in small letters.
    if (value.contains(QStringLiteral("<%~%>")))
        return QStringLiteral("<%~%>");
    if (value.contains(kBr))
        return kBr;
    return {};
}

// ======================================================================================
// Files
// ======================================================================================

QByteArray iofile_bytes(const QString &text, int codepage)
{
    // UTF-16 with its byte order mark, low byte first for 1200 and high byte first for 1201. The
    // bytes are split by hand so that the machine's own order plays no part: U+4E2D becomes 2D 4E
    // for 1200 and 4E 2D for 1201.
    if (codepage == 1200 || codepage == 1201) {
        QByteArray out = codepage == 1200 ? QByteArray("\xFF\xFE", 2) : QByteArray("\xFE\xFF", 2);
        for (const QChar c : text) {
            const char hi = char(c.unicode() >> 8), lo = char(c.unicode() & 0xFF);
            out.append(codepage == 1200 ? lo : hi).append(codepage == 1200 ? hi : lo);
        }
        return out;
    }
    if (codepage != 65001) {
        // The system code page, unless it would turn characters into "?".
        const QByteArray ansi = codepage_encode(text, codepage_ansi());
        // Decoding the bytes again shows whether anything was lost. If the result differs from the
        // text, the file is written as UTF-8 with a byte order mark instead.
        if (bytes_mbtext(ansi, codepage_ansi()) == text)
            return ansi;
    }
    return QByteArray("\xEF\xBB\xBF", 3) + text.toUtf8();
}

// ======================================================================================
// The window
// ======================================================================================

namespace {

// Indexed by mode - 1, so the order must follow the modes: odd ones export, even ones import.
const char *const kHeaders[] = {
    "整理规则数据导出，请复制规则文本或点击“文件”菜单保存规则文件",
    "导入整理规则数据，请粘贴规则文本或点击“文件”菜单打开规则文件",
    "采集规则数据导出，请复制规则文本或点击“文件”菜单保存规则文件",
    "导入采集规则数据，请粘贴规则文本或点击“文件”菜单打开规则文件",
    "中间规则数据导出，请复制规则文本或点击“文件”菜单保存规则文件",
    "导入中间规则数据，请粘贴规则文本或点击“文件”菜单打开规则文件",
    "发布规则数据导出，请复制规则文本或点击“文件”菜单保存规则文件",
    "导入发布规则数据，请粘贴规则文本或点击“文件”菜单打开规则文件",
    "导出参数取值，请复制文本或点击“文件”菜单保存为文件",
    "导入参数取值，请粘贴文本或点击“文件”菜单打开文件",
};

// The three rule kinds and their export mode (the import mode is the next one).
struct RuleMode {
    QLatin1StringView kind;
    int exportmode;
};
// The export modes are odd and the import mode is one more, because prepare tells the two apart by
// parity. Modes 1 and 2 (cleanup group) and 9 and 10 (parameters) belong to no rule kind.
const RuleMode kRuleModes[] = {
    {QLatin1StringView("cj"), 3},
    {QLatin1StringView("key"), 5},
    {QLatin1StringView("post"), 7},
};

// The rule kind of an export or import mode; null for the other modes.
const RuleMode *rule_mode(int mode)
{
    for (const RuleMode &m : kRuleModes)
        if (mode == m.exportmode || mode == m.exportmode + 1)
            return &m;
    return nullptr;
}

// The rule kind named kind (in any case); null for another name.
const RuleMode *rule_mode(const QString &kind)
{
    for (const RuleMode &m : kRuleModes)
        if (kind.compare(m.kind, Qt::CaseInsensitive) == 0)
            return &m;
    return nullptr;
}

} // namespace

Tfrm_IO::Tfrm_IO(QWidget *owner) : QDialog(owner)
{
    // Closing frees the window, so a caller has to take its results before the showing ends.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("frm_IO"));
    setWindowTitle(QStringLiteral("导入导出"));
    QFont f = font();
    f.setFamilies(display_families(datafont));
    setFont(f);
    frm_IO = this;

    auto *menubar = new QMenuBar(this);
    QMenu *file = menubar->addMenu(QStringLiteral("文件"));
    actOpen = file->addAction(QStringLiteral("打开..."));
    actSave = file->addAction(QStringLiteral("保存为..."));
    file->addSeparator();
    actExit = file->addAction(QStringLiteral("退出"));
    connect(actOpen, &QAction::triggered, this, [this] {
        const QString p = QFileDialog::getOpenFileName(this, {}, {}, QStringLiteral("文本文件 (*.txt);;所有文件 (*)"));
        if (!p.isEmpty())
            openFile(p);
    });
    connect(actSave, &QAction::triggered, this, [this] {
        const QString p = QFileDialog::getSaveFileName(this, {}, defaultFileName(),
                                                       QStringLiteral("文本文件 (*.txt);;所有文件 (*)"));
        if (!p.isEmpty())
            saveFile(p);
    });
    connect(actExit, &QAction::triggered, this, &QDialog::close);

    headP = new QLabel(this);
    headP->setObjectName(QStringLiteral("headP"));
    headP->setContentsMargins(6, 6, 6, 6);
    Mcontent = new QPlainTextEdit(this);
    Mcontent->setObjectName(QStringLiteral("Mcontent"));
    Mcontent->setLineWrapMode(QPlainTextEdit::NoWrap);
    Mcontent->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Mcontent->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Mcontent->setToolTip(QStringLiteral("请在本编辑栏复制/粘贴或使用菜单打开/保存"));
    auto *selall = new QShortcut(QKeySequence::SelectAll, Mcontent, nullptr, nullptr, Qt::WidgetShortcut);
    connect(selall, &QShortcut::activated, Mcontent, &QPlainTextEdit::selectAll);
    btn_IOdo = new QPushButton(this);
    btn_IOdo->setObjectName(QStringLiteral("btn_IOdo"));
    // Dialog buttons answer the Enter key by default; here the button has to be pressed itself.
    btn_IOdo->setAutoDefault(false);
    connect(btn_IOdo, &QPushButton::clicked, this, &Tfrm_IO::btn_IOdoClick);

    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 6);
    lay->setMenuBar(menubar);
    lay->addWidget(headP);
    lay->addWidget(Mcontent, 1);
    auto *bl = new QHBoxLayout;
    bl->setContentsMargins(6, 0, 6, 0);
    bl->addStretch(1);
    bl->addWidget(btn_IOdo);
    lay->addLayout(bl);
    setFixedSize(600, 440);
}

// Clears the pointer only if it still refers to this window, so that another window registered
// since then stays reachable.
Tfrm_IO::~Tfrm_IO()
{
    if (frm_IO == this)
        frm_IO = nullptr;
}

// Sets the window up for a mode: 4 is even, so it takes kHeaders[3], the import caption and the
// open entry, while the save entry is hidden. A mode outside 1 to 10 gets an empty header.
void Tfrm_IO::prepare(int mode, const QString &content)
{
    m_mode = mode;
    const bool import = mode % 2 == 0;
    headP->setText(mode >= 1 && mode <= 10 ? QString::fromUtf8(kHeaders[mode - 1]) : QString());
    btn_IOdo->setText(import ? QStringLiteral("导入") : QStringLiteral("关闭"));
    actOpen->setVisible(import);
    actSave->setVisible(!import);
    memo_settext(Mcontent, content);
}

void Tfrm_IO::IOshow(int mode, const QString &content)
{
    prepare(mode, content);
    // A window already on screen just takes the new mode and content. A hidden one is centred on
    // the main window, if there is one, and run modally.
    if (!isVisible()) {
        if (QWidget *main = Frm_work ? static_cast<QWidget *>(Frm_work) : nullptr)
            move(main->geometry().center() - rect().center());
        // The window is freed as this returns: no member may be used after it.
        exec();
    }
}

void Tfrm_IO::IOshow2(QTreeWidget *tree, int mode)
{
    // Set before the showing, because importRule reads the tree while the window is still running.
    m_tree = tree;
    IOshow(mode, QString());
}

// Builds the suggested name from the "名称：" line in the box. The name ends at the next "#" or at
// the end of the text, and without one the suggestion starts with 未命名. In modes without a rule
// kind the kind part stays empty.
QString Tfrm_IO::defaultFileName() const
{
    const RuleMode *rule = rule_mode(m_mode);
    const QString kind = rule ? kind_word(rule->kind) + QStringLiteral("规则") : QString();
    const QString text = memo_plain(Mcontent);
    const QString mark = QStringLiteral("# ") + kind + QStringLiteral("名称：");
    QString name;
    const int at = int(text.indexOf(mark));
    if (at >= 0) {
        const int from = at + int(mark.size());
        const int end = int(text.indexOf(QLatin1Char('#'), from));
        name = (end < 0 ? text.mid(from) : text.mid(from, end - from)).trimmed();
    }
    // A name (an imported text's) that holds path or device characters would make the default a
    // path elsewhere: they become "_".
    static const QRegularExpression unfit(QStringLiteral("[\\\\/:*?\"<>|\\x00-\\x1f]"));
    name.replace(unfit, QStringLiteral("_"));
    if (name.isEmpty())
        return QStringLiteral("未命名") + kind + QStringLiteral(".txt");
    return kind + QStringLiteral(" - ") + name + QStringLiteral(".txt");
}

void Tfrm_IO::openFile(const QString &path)
{
    QFile f(path);
    // A file that is absent, too large or unreadable leaves the box as it was, without a message.
    if (!f.exists() || f.size() > iofile_limit || !f.open(QIODevice::ReadOnly))
        return;
    // Asks for one byte more than allowed: getting it proves that the file has passed the limit.
    const QByteArray bytes = f.read(iofile_limit + 1);
    if (bytes.size() > iofile_limit) // grew while it was opened
        return;
    // The code page found here is kept in m_codepage, which saveFile hands to iofile_bytes.
    memo_settext(Mcontent, iofile_read(bytes, &m_codepage));
}

void Tfrm_IO::saveFile(const QString &path)
{
    QString text;
    QString plain = memo_plain(Mcontent);
    if (!plain.isEmpty()) {
        QStringList lines = plain.split(QLatin1Char('\n'));
        // A final line break yields an empty last piece. Dropping it makes "a\nb" and "a\nb\n"
        // both come out as two lines that end in CR LF.
        if (lines.last().isEmpty())
            lines.removeLast();
        for (const QString &l : lines)
            text += l + kCrlf;
    }
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    f.write(iofile_bytes(text, m_codepage));
}

// The import functions close the window themselves once they succeed, so a text that was turned
// down can be corrected and tried again. Export modes have nothing left to do but close.
void Tfrm_IO::btn_IOdoClick()
{
    switch (m_mode) {
    case 2: importGroup(); break;
    case 4: case 6: case 8: importRule(); break;
    case 10: importParams(); break;
    default: close(); break;
    }
}

void Tfrm_IO::importRule()
{
    const QString text = memo_text(Mcontent);
    const RuleMode *rule = rule_mode(m_mode);
    const QString kind = rule ? QString(rule->kind) : QString();
    if (text.isEmpty() || !text.contains(header_word(kind), Qt::CaseInsensitive))
        return;
    QTreeWidgetItem *sel = m_tree ? m_tree->currentItem() : nullptr;
    // The group comes from the selected node, be it a group or a rule. Without a selection gid is
    // empty, and a newly stored rule gets no node in the tree.
    const QString gid = sel ? node_data(sel).Gid : QString();
    ruleresult = ruletext_import(text, kind, gid, [] {
        return msgbox(QStringLiteral("发现相同名称规则，是否覆盖？"), QStringLiteral("询问"), MsgKind::Question);
    });
    if (!ruleresult.done)
        return;
    imported = true;
    if (m_tree) {
        QTreeWidgetItem *node = nullptr;
        if (ruleresult.overwritten) {
            node = ruletree_find(ruleresult.id, m_tree);
        } else if (sel) {
            // A selected rule stands for the group around it: the new node becomes its sibling.
            QTreeWidgetItem *parent = node_isgroup(sel) ? sel : sel->parent();
            node = ruletree_additem(parent, {gid, ruleresult.id}, ruleresult.name);
        }
        // Sorted first, so that the node is at its final place when it is selected and opened for
        // renaming.
        m_tree->sortItems(0, Qt::AscendingOrder);
        if (node) {
            m_tree->setCurrentItem(node);
            m_tree->editItem(node, 0);
        }
    }
    close();
}

void Tfrm_IO::importGroup()
{
    QString text;
    const QString plain = memo_plain(Mcontent);
    QStringList lines = plain.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (const QString &l : lines)
        text += l + kCrlf;
    // groupnames must have been filled by the entry point, since the new group's name is checked
    // against it.
    if (!cleanupgroup_fromtext(text, groupnames, groupname, groupbody))
        return;
    imported = true;
    close();
}

void Tfrm_IO::importParams()
{
    // A text without a usable row still counts as imported and gives an empty list.
    paramrows = paramvalues_fromtext(memo_text(Mcontent));
    imported = true;
    close();
}

// ======================================================================================
// Entry points
// ======================================================================================

static Tfrm_IO *io_window(QWidget *owner)
{
    // An existing window is reused with the owner it was made with; the new owner is then ignored.
    return frm_IO ? frm_IO : new Tfrm_IO(owner);
}

void IO_export(QWidget *owner, int mode, const QString &content)
{
    io_window(owner)->IOshow(mode, content);
}

void IO_exportrule(QWidget *owner, const QString &kind, const QString &id)
{
    // An unknown kind opens no window.
    if (const RuleMode *rule = rule_mode(kind))
        IO_export(owner, rule->exportmode, rule_totext(kind, id).trimmed());
}

// The window frees itself when its modal showing ends, so the entry points take its results
// as it finishes.
bool IO_importrule(QWidget *owner, QTreeWidget *tree, const QString &kind, QString *newid)
{
    const RuleMode *rule = rule_mode(kind);
    if (!rule)
        return false;
    const int mode = rule->exportmode + 1;
    Tfrm_IO *w = io_window(owner);
    // A reused window may carry true from an earlier import.
    w->imported = false;
    bool ok = false;
    QString id;
    // Closing a dialog rejects it whether the import worked or was given up, so finished fires in
    // both cases and the imported flag tells them apart, not the dialog's result code. With w as
    // the context, the connection ends with the window.
    QObject::connect(w, &QDialog::finished, w, [w, &ok, &id] {
        ok = w->imported;
        id = w->ruleresult.id;
    });
    w->IOshow2(tree, mode);
    if (ok && newid)
        *newid = id;
    return ok;
}

bool IO_importgroup(QWidget *owner, const QStringList &groupnames, QString &name, QString &body)
{
    Tfrm_IO *w = io_window(owner);
    w->imported = false;
    w->groupnames = groupnames;
    bool ok = false;
    QObject::connect(w, &QDialog::finished, w, [w, &ok, &name, &body] {
        ok = w->imported;
        // Without an import name and body keep what the caller had in them.
        if (ok) {
            name = w->groupname;
            body = w->groupbody;
        }
    });
    w->IOshow(2, QString());
    return ok;
}

bool IO_importparams(QWidget *owner, QList<QPair<QString, QString>> &rows)
{
    Tfrm_IO *w = io_window(owner);
    w->imported = false;
    bool ok = false;
    QObject::connect(w, &QDialog::finished, w, [w, &ok, &rows] {
        // Taken over as a whole: the imported rows replace the caller's list and are not added to
        // it.
        ok = w->imported;
        if (ok)
            rows = w->paramrows;
    });
    w->IOshow(10, QString());
    return ok;
}
