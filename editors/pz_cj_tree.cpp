// The collection rule editor's tree of groups and rules, its help panels and its opener.
#include "core/article.h"
#include "core/cleanuptags.h"
#include "core/dm.h"
#include "core/msg.h"
#include "core/ruletext.h"
#include "core/settings.h"
#include "core/sqldb.h"
#include "core/ui/grouptree_ui.h"
#include "editors/help.h"
#include "editors/pz_cj.h"
#include "editors/win_io.h"
#include "engine/work.h"
#include <QAction>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QSqlQuery>

// Tells the shared tree, move, rename and text routines which kind of rule they work on. All calls
// in the collection rule tree must pass the same value.
static const QString kKind = QStringLiteral("cj");

// --- Menu and commands --------------------------------------------------------------

void TFrm_pz_cj::buildMenu()
{
    PM_Tcj = new QMenu(this);
    PM_Tcj->setObjectName(QStringLiteral("PM_Tcj"));
    // Creates one command, puts it into the menu and connects it to a slot. The window owns the
    // action, and the returned pointer is kept so that PM_TcjPopup can change its state later.
    auto add = [this](const QString &name, const QString &text, void (TFrm_pz_cj::*slot)()) {
        auto *a = new QAction(text, this);
        a->setObjectName(name);
        connect(a, &QAction::triggered, this, slot);
        PM_Tcj->addAction(a);
        return a;
    };
    AddI = add(QStringLiteral("AddI"), QStringLiteral("添加规则"), &TFrm_pz_cj::additem);
    CopyI = add(QStringLiteral("CopyI"), QStringLiteral("复制规则"), &TFrm_pz_cj::copyitem);
    AddG = add(QStringLiteral("AddG"), QStringLiteral("添加组"), &TFrm_pz_cj::addgroup);
    PM_Tcj->addSeparator();
    Expand = add(QStringLiteral("Expand"), QStringLiteral("展开全部"), &TFrm_pz_cj::expandall);
    Collapse = add(QStringLiteral("Collapse"), QStringLiteral("折叠全部"), &TFrm_pz_cj::collapseall);
    PM_Tcj->addSeparator();
    Rename = add(QStringLiteral("Rename"), QStringLiteral("重命名"), &TFrm_pz_cj::renameitem);
    Del = add(QStringLiteral("Del"), QStringLiteral("删除"), &TFrm_pz_cj::deleteitem);
    PM_Tcj->addSeparator();
    rulei = add(QStringLiteral("rulei"), QStringLiteral("导入..."), &TFrm_pz_cj::importrule);
    ruleo = add(QStringLiteral("ruleo"), QStringLiteral("导出..."), &TFrm_pz_cj::exportrule);
    // The states are set for the clicked node before the menu appears. Both itemAt and the signal
    // use viewport coordinates, which is why the viewport, not the tree, maps the point to the
    // screen.
    connect(T_cj, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        QTreeWidgetItem *n = T_cj->itemAt(pos);
        if (!ruletree_menuselect(T_cj, n))
            return;
        PM_TcjPopup(n);
        PM_Tcj->popup(T_cj->viewport()->mapToGlobal(pos));
    });
}

// Shows the rule of the selected node. A node without a rule id (empty or "0") leaves m_rule where
// it was, so the tabs stay usable on the rule shown before; they are disabled only when there is
// no current rule at all.
void TFrm_pz_cj::T_cjChange(QTreeWidgetItem *node)
{
    const TNData d = node_data(node);
    // The tests run from left to right: locate is reached only with a real id and an open data
    // set, and Cj_Init only when locate found the row, so it does not fill the tabs from a row
    // that is not there.
    if (node && !d.id.isEmpty() && d.id != QLatin1String("0") && m_rule.isopen() && m_rule.locate(d.id.toLongLong()))
        Cj_Init();
    // Without a rule there is nothing to edit on the tabs.
    PageControl1->setEnabled(m_rule.current());
}

// What a new rule starts with: the four fixed data items with default options, a first
// collection page that collects the three items the article page gives, and the link and
// picture attributes as URL attributes (a save requires one; without src the pictures of an
// article keep relative addresses that break on the target site), so that a new user finds
// the item and page tabs ready to fill and 确定 takes the rule as it is.
static void cjrule_newdefaults(const QString &id)
{
    static const QString kFlags = QStringLiteral("0,0,0, ,0,,0,0,0,0,\"\",0,0,0,0,");
    const QString page = QStringLiteral("新页面1");
    // Each item gets a section of its own around the same flag text, as <@name@>flags<@/name@>.
    // The names and the flags are both taken from the first four entries of itemnames, so the two
    // columns describe the same items in the same order.
    QStringList flags;
    for (const QString &item : itemnames.mid(0, 4))
        flags << QStringLiteral("<@%1@>%2<@/%1@>").arg(item, kFlags);
    const QStringList onpage = itemnames.mid(0, 3);
    // pagesitem becomes <@新页面1@>, the three item names and <@/新页面1@>. The section name must equal
    // the text in pagesname, because signitemdata_init looks up the items of a page by that name.
    // Lists are stored with \r\n between their lines.
    sql::exec(sql::db(TDM::base_connection()),
              QStringLiteral("update rule_c set userparaname=:names,userparaflag=:flags,pagesname=:page,"
                             "pagesitem=:items,urlattr=:attr where id=:id"),
              {{QStringLiteral(":names"), itemnames.mid(0, 4).join(QStringLiteral("\r\n"))},
               {QStringLiteral(":flags"), flags.join(QStringLiteral("\r\n"))},
               {QStringLiteral(":page"), page},
               {QStringLiteral(":items"),
                QStringLiteral("<@%1@>%2<@/%1@>").arg(page, onpage.join(QStringLiteral("\r\n")))},
               {QStringLiteral(":attr"), QStringLiteral("href\r\nsrc")},
               {QStringLiteral(":id"), id.toLongLong()}});
}

// An empty id means that no rule was made, and then the window is not marked as changed.
// cjrule_newdefaults goes along as the routine that fills the new row by its id.
void TFrm_pz_cj::additem()
{
    if (!rule_additem(T_cj, kKind, cjrule_newdefaults).isEmpty())
        changed();
}

void TFrm_pz_cj::addgroup()
{
    rule_addgroup(T_cj, kKind);
    changed();
}

void TFrm_pz_cj::copyitem()
{
    // The copy is made from the stored row, so what the rule shows is saved first.
    QTreeWidgetItem *n = T_cj->currentItem();
    if (n && !node_isgroup(n) && m_rule.current()) {
        // Cj_End reports through m_saveok, so the flag is tested after the call. After a refused
        // save a copy would hold the old stored values, so none is made.
        Cj_End();
        if (!m_saveok)
            return;
    }
    if (!rule_copyitem(T_cj, kKind).isEmpty())
        changed();
}

// Only opens the inline editor on the first column; the new text is stored by T_cjEdited.
void TFrm_pz_cj::renameitem()
{
    if (QTreeWidgetItem *n = T_cj->currentItem())
        T_cj->editItem(n, 0);
}

// The question belongs to the command. deletenode asks nothing, so a caller that skips this method
// deletes at once.
void TFrm_pz_cj::deleteitem()
{
    if (!T_cj->currentItem())
        return;
    if (msgbox(QStringLiteral("是否要删除？"), QStringLiteral("询问"), MsgKind::Question))
        deletenode();
}

// Deletes the selected node and brings the window in line with the result. The steps depend on
// their order: remember what the node is, delete it with m_ready off, find out whether it really
// went, then clear the rule's state and show what is selected now.
void TFrm_pz_cj::deletenode()
{
    QTreeWidgetItem *n = T_cj->currentItem();
    if (!n)
        return;
    // Read before the delete, because n may point to a destroyed node afterwards. From then on the
    // pointer is only compared with the nodes still in the tree, never followed.
    const bool isrule = !node_isgroup(n);
    const qint64 id = node_data(n).id.toLongLong();
    // The rule is not saved on the way out of its node: it is the one going away.
    const bool ready = m_ready;
    // The old value is put back later instead of true, so a caller that had already turned m_ready
    // off finds it still off.
    m_ready = false;
    rule_delete(T_cj, kKind);
    m_ready = ready;
    // A delete the database refuses has said why; the rule stays shown with its pending edits
    // and any failed check.
    if (tree_nodes(T_cj).contains(n))
        return;
    // A rule that went away takes its pending edits, and any failed check, with it.
    if (isrule && m_rule.id() == id) {
        // This runs only when the deleted rule is the one shown. Selecting a group leaves the
        // earlier rule on the tabs, so the two can differ, and deleting an empty group must not
        // drop the edits of that rule.
        m_rule.unload();
        m_saveok = true;
        m_savewhy.clear();
        m_writefailed = false;
        m_listedited = false;
    }
    // The move to the next node happened while m_ready was off, so the node now selected is shown
    // by hand. After the unload above, a group or an empty tree leaves no current rule and the
    // tabs are disabled.
    T_cjChange(T_cj->currentItem());
    changed();
}

// Updates are held back while the nodes open, so the tree is painted once at the end. They must be
// turned on again, or the tree would stop painting.
void TFrm_pz_cj::expandall()
{
    T_cj->setUpdatesEnabled(false);
    T_cj->expandAll();
    T_cj->scrollToTop();
    T_cj->setUpdatesEnabled(true);
}

void TFrm_pz_cj::collapseall()
{
    T_cj->setUpdatesEnabled(false);
    T_cj->collapseAll();
    T_cj->scrollToTop();
    T_cj->setUpdatesEnabled(true);
}

// Hands the text of the selected rule to the export window. A group has no text of its own and is
// passed over without a message.
void TFrm_pz_cj::exportrule()
{
    QTreeWidgetItem *n = T_cj->currentItem();
    if (!n || node_isgroup(n))
        return;
    // The text is made from the stored row: what the window shows, the configs column's user
    // agents, options and multi-level list pages included, is saved first.  A refused save
    // has said why; nothing is exported then.
    if (m_rule.current()) {
        // A failed save shows in m_saveok, not in a return value. Going on regardless would export
        // the row as it was before the edits.
        Cj_End();
        if (!m_saveok)
            return;
    }
    IO_export(this, 3, rule_totext(kKind, node_data(n).id).trimmed());
}

void TFrm_pz_cj::importrule()
{
    if (!T_cj->currentItem()) {
        msgbox(QStringLiteral("请选择规则"));
        return;
    }
    // A new rule was selected by the import (the rule left was saved then), or stays unselected
    // when the rule shown cannot be left: its pending edits are kept.  Only a rule overwritten
    // while shown is shown again, with what the import wrote.
    QString id;
    // id is filled by the import with the rule it wrote. If rule 12 is shown and the import
    // overwrote 12, the tabs are loaded again; if it wrote 15, they are left alone, so that edits
    // still pending in 12 survive.
    if (IO_importrule(this, T_cj, kKind, &id) && m_rule.current() && QString::number(m_rule.id()) == id)
        T_cjChange(T_cj->currentItem());
}

// Sets the menu's states for the node it opens on. A rule can always be deleted but a group only
// when it has no children, so rules cannot disappear along with their group; copying is hidden for
// a group, while the other commands are greyed out.
void TFrm_pz_cj::PM_TcjPopup(QTreeWidgetItem *n)
{
    const bool rule = n && !node_isgroup(n);
    CopyI->setVisible(rule);
    Rename->setEnabled(n != nullptr);
    Del->setEnabled(rule || (n && n->childCount() == 0));
    ruleo->setEnabled(rule);
}

// The tree is sorted again only after an accepted rename; a refused one leaves the order as it
// was.
void TFrm_pz_cj::T_cjEdited(QTreeWidgetItem *node, const QString &text)
{
    if (rule_renamed(kKind, node, text, m_rule, DBname, [this] { changed(); }))
        T_cj->sortItems(0, Qt::AscendingOrder);
}

// Moves a rule into the group it was dropped on, or into the group of the rule it was dropped on.
// Groups cannot be dragged, and a drop on the rule itself does nothing.
void TFrm_pz_cj::T_cjDragDrop(QTreeWidgetItem *rule, QTreeWidgetItem *target)
{
    if (!rule || node_isgroup(rule) || !target || target == rule)
        return;
    QTreeWidgetItem *group = node_isgroup(target) ? target : target->parent();
    const QString gid = node_data(group).Gid;
    // The database goes first. When it refuses the move, the tree has not been touched and both
    // still agree.
    if (!item_move(kKind, node_data(rule).id, gid))
        return;
    const bool ready = m_ready;
    m_ready = false; // the rule stays the current one while its node moves
    // removeChild takes the node out without deleting it, so the same node can be given to the new
    // group. Between the two calls it belongs to no tree.
    rule->parent()->removeChild(rule);
    group->addChild(rule);
    // The node still carries the old group id, which later moves and commands would read; its rule
    // id is kept.
    set_node_data(rule, {gid, node_data(rule).id});
    T_cj->sortItems(0, Qt::AscendingOrder);
    group->setExpanded(true);
    // Taking the node out moved the selection elsewhere. It is put back while m_ready is still
    // off, so the rule is neither saved nor loaded again by the move.
    T_cj->setCurrentItem(rule);
    m_ready = ready;
}

// --- Help panels --------------------------------------------------------------------

void TFrm_pz_cj::showHelp(const QString &which)
{
    // Closing section shared by the panels about rules. It must stay above listrule and listurl,
    // which append it when they are built on the first call.
    static const QString tags = QStringLiteral(
        "标记符号：\n"
        "标记与标记之间不能相连，中间必须有其他字符；\n"
        "每个标记代表任意长度的字符；\n"
        "<%var%>为变量标记，代表不需要采集的代码；\n"
        "除<%var%>外，每个标记在一条规则中只能出现一次；\n"
        "规则的深入用法请参考正则表达式的相关资料。");
    // Used by two panels: as it stands for the list page rule, and behind an extra sentence for
    // the multi-level list pages. A change here shows in both.
    static const QString listrule = QStringLiteral("必填项。\n从列表页面中取出文章地址、标题和缩略图；设置了多层列表时取出下一层列表页的地址。\n"
                                                  "页面地址标记<%fileid%>必须有，供网址合成使用，只能出现一次，不能与其他标记相连。\n"
                                                  "文章标题标记<%title%>可选，作为列表标题，也是数据项“标题”没有规则时的值；多层列表时各层标题去首尾空白后按顺序以空格连接。\n"
                                                  "缩略图标记<%litpic%>与此相同，以最后一层的值为准。\n"
                                                  "附加信息标记<%itemdata1%>至<%itemdata3%>的用法与页面地址标记相同，以最后一层的值为准。\n"
                                                  "例如链接 <a href=\"/news/123.html\">标题</a> 的规则为 <a href=\"<%fileid%>\"><%title%></a>\n\n") +
        tags;
    static const QString listurl = QStringLiteral("可选项。\n用分析规则中的页面地址标记和附加信息标记合成完整的文章地址或下一层地址，为空时直接使用页面地址。\n"
                                                  "分析规则中没有的附加信息标记取上一层的值。\n相对地址相对于当前列表页。\n"
                                                  "例如 http://www.example.com/news/<%fileid%>.html 或 /view.php?id=<%fileid%>\n"
                                                  "本地文件与列表网址的写法相同。\n\n") +
        tags;
    // Each entry is a key, a title and a text, and which selects one by its key. The list is
    // static, so it is built once and all later calls share it.
    static const QList<HelpPanel> panels = {
        {QStringLiteral("Image6"), QStringLiteral("帮助：基本设置-HTML有效网址属性名"),
         QStringLiteral("必填项。\n填写其值为网址的HTML属性名，系统据此把相对网址补全为完整网址。\n"
                        "例如：href、src、data\n一行一个属性名。")},
        {QStringLiteral("Image8"), QStringLiteral("帮助：基本设置-网址修正例外"),
         QStringLiteral("可选项。\n含有下列文字的链接不做补全，例如 mailto: 和 javascript:\n不区分大小写，一行一个。\n"
                        "只作用于上面所填属性中的链接，不作用于缩略图等单独的网址，也不作用于标为文件网址的数据项。")},
        {QStringLiteral("Image7"), QStringLiteral("帮助：数据分页-采集方式"),
         QStringLiteral("正文分页可用采集方式或逻辑方式获取。\n分页在目标网站查重之后进行。\n"
                        "采集方式：数据项规则作用于所属采集页及其后的每个分页，结果按顺序用#-0-#连接；某一页失败不影响文章。\n"
                        "所属采集页：分页所在的采集页面；最大分页数：最多采集的分页数量。\n"
                        "分页区域规则：可选，必须含区域标记<%content%>。\n"
                        "分页分析规则：必填，必须含分页地址标记<%fileid%>。\n"
                        "分页网址合成：可选；其中的数据项标记指所属采集页及上级页面（含列表页）的数据项；"
                        "相对链接和完整链接均相对于所属采集页。\n\n") +
         tags},
        {QStringLiteral("Image5"), QStringLiteral("帮助：数据分页-逻辑方式"),
         QStringLiteral("逻辑方式按规则合成各分页的网址；某一页失败不影响文章。\n所属采集页：分页所在的采集页面。\n"
                        "当前网址分解：必填，从所属采集页的网址中取出分页地址。\n"
                        "起始编号、结束编号、分页增量：均为必填；起始编号可大于或小于结束编号；增量为正整数；"
                        "编号保持实际网址中的位数，\"10\"不等于\"0010\"；结束编号为上限。\n"
                        "分页网址合成：必填，必须含分页地址和增量标记<%step%>，相对于所属采集页。\n"
                        "分页特征码：必填，可设为有效页或无效页；尾页特征码：可选，可设为是尾页或非尾页。\n\n") +
         tags},
        {QStringLiteral("Image14"), QStringLiteral("帮助：文件下载"),
         QStringLiteral("启用下载后，系统按扩展名和动态下载网址的设置下载文件，再按各数据项的文件选项下载。\n"
                        "下载在数据项采集之后进行。\n属性名例如：href、src、data\n扩展名例如：rar、zip、torrent\n"
                        "动态下载网址可填完整网址或网址的一部分，一行一个，常见于论坛附件。\n"
                        "thunder、flashget、qqdl 等专用下载链接，在其前缀列入动态下载网址、其属性列入属性名时会被解码。\n\n") +
         tags},
        {QStringLiteral("Image10"), QStringLiteral("帮助：数据整理"),
         QStringLiteral("整理组用来对数据项的内容再加工，例如去掉广告、链接和多余的代码。\n"
                        "一个整理组可供多个数据项使用，在数据项页中为每个数据项选择前置或后置整理组。\n"
                        "组内的规则从上到下依次执行，每条规则都作用于上一条规则的结果。"
                        "例如第一条规则“<div<%var%></div>”已去掉整个层，第二条规则“<div<%var%>>”就再也匹配不到内容。\n"
                        "保存整理组时，重复的规则只保留一条。\n"
                        "整理组可以导出和导入，便于在规则之间共享。\n"
                        "编辑整理组后请按“保存”；单击规则所在单元格右侧的“...”按钮编辑规则。\n"
                        "整理组越多，采集越慢。\n"
                        "各网站的垃圾代码各不相同，请用测试按钮或测试工具检验整理规则。\n\n") +
         tags},
        {QStringLiteral("Image3"), QStringLiteral("帮助：访问设置-UserAgent标识"),
         QStringLiteral("获取页面时使用的访问标识；填写多个时随机使用。\n为空时使用基本设置中的访问标识。\n"
                        "与获取Cookies时不同的访问标识可能使Cookies失效。\n"
                        "按键：双击或F2编辑，Insert增加，Delete删除。")},
        {QStringLiteral("Image19"), QStringLiteral("帮助：采集配置-Cookies"),
         QStringLiteral("Cookies可直接填写，也可用按钮获取。\n登录网址例如：http://www.example.com/login.php\n"
                        "按钮会在浏览器窗口中打开登录网址，请在其中登录，等到显示Cookies文本后再关闭窗口；"
                        "登录时请选择最长的保存时间。\n与获取Cookies时不同的访问标识可能使Cookies失效。")},
        {QStringLiteral("Image1"), QStringLiteral("帮助：列表页面设置-列表网址"),
         QStringLiteral("必填项。\n文章列表页面的网址，例如论坛版块的地址 http://www.example.com/forum-2-1.html\n"
                        "本地文件用带盘符的路径，斜杠和反斜杠均可，例如 D:\\list\\1.html；2.3.7版以前本地文件写作 localhost 上的文件地址。\n"
                        "可填多个网址，一行一个，每次运行轮流处理其中一个。\n"
                        "添加自动列表：把网址中有规律递增或递减的数字换成步进标记或子循环标记。\n"
                        "步进标记：<%s=循环标志,起始编号,结束编号,步长,当前编号%>，一个网址可有多个，以第一个的循环标志为准；"
                        "循环标志为 loop 或 noloop；起始和结束编号的位数（含前导零）与所替换的数字相同，起始大于结束时递减；"
                        "步长为正数；当前编号在范围之内。\n"
                        "子循环标记：<%l=循环标志,起始编号,结束编号,步长,当前编号%>，每个网址一个，步进标记每走一步它完整循环一遍；"
                        "单独使用时等同步进标记；循环标志总是 loop。")},
        {QStringLiteral("Image4"), QStringLiteral("帮助：列表页面设置-列表区域规则"),
         QStringLiteral("可选项。\n缩小列表分析规则所读取的范围，用区域标记<%content%>标出该范围。\n\n") + tags},
        {QStringLiteral("Image2"), QStringLiteral("帮助：列表页面设置-列表分析规则"),
         listrule},
        {QStringLiteral("Imgbtn_Mlistfx"), QStringLiteral("帮助：列表页面设置-多列表页分析规则"),
         QStringLiteral("本页把上一层找到的地址作为它的列表网址进行分析。\n") + listrule},
        {QStringLiteral("imgbtn_listurl"), QStringLiteral("帮助：列表页面设置-页面网址合成"),
         listurl},
        {QStringLiteral("Imgbtn_Mlisturl"), QStringLiteral("帮助：列表页面设置-页面网址合成"),
         listurl},
        {QStringLiteral("Imgbtn_Mrange"), QStringLiteral("帮助：列表页面设置-多列表页区域规则"),
         QStringLiteral("本页把上一层找到的地址作为它的列表网址进行分析。\n可选项，缩小列表分析规则所读取的范围。\n\n") + tags},
        {QStringLiteral("Imageitems"), QStringLiteral("帮助：数据项"),
         QStringLiteral("数据项是从文章各级页面中采集的一项信息，如标题、正文、缩略图、文章网址以及自定义的日期、作者等。\n"
                        "处理顺序：分析数据项->前置数据整理->字符解码->网址修正->伪原创->关键词检查->敏感词检查->"
                        "去首尾空白->数据项翻译->拼音转换->截取->大小写转换->后置数据整理->判断为空\n"
                        "匹配多条：取所有匹配内容，以#-0-#连接；有分页：在各分页中都采集，以#-0-#连接；"
                        "去首尾空白：多条时每条分别处理；不允许空：为空时不采集该文章；字符解码：解码%uXXXX、\\uXXXX、"
                        "&#xXXXX;等编码和HTML实体；截取：保留最终结果的前若干字，0为全部；转为拼音；格式转换：保持、小写或大写。\n"
                        "包含文件：按文件下载页的设置下载其中的文件；文件无referer：下载时不带来源；作为文件网址：内容为文件网址，"
                        "多个以换行分隔；扩展名：下载文件使用的扩展名；分隔符：发布时代替多个网址之间的#-0-#，为空时用换行。\n"
                        "规则中没有<%content%>时，规则本身即为该数据项的固定值。\n\n") +
         tags},
        {QStringLiteral("Imagepages"), QStringLiteral("帮助：采集页面"),
         QStringLiteral("文章由一个或多个采集页面组成：第一个页面由文章网址打开，每个页面的下级页面网址规则从本页找出下一页的地址。\n"
                        "下级页面网址规则：必须含页面地址标记<%fileid%>；下级页面网址合成：用<%fileid%>合成完整网址，"
                        "例如 /doc/<%fileid%>.html（相对网址）或 http://www.example.com/<%fileid%>（完整网址），为空时直接使用页面地址。\n"
                        "网址合成中可使用列表阶段的数据标记（文章网址、标题、缩略图、列表附加信息），在测试时这些标记不会生效。\n"
                        "页面只能从最后一个开始删除。\n\n") +
         tags},
    };
    showhelppanel(panels, which, this);
}

// --- Opening ------------------------------------------------------------------------

void pz_cj_show()
{
    // One window is kept at a time, and a second call uses the one that exists. The QPointer turns
    // null if the window is destroyed, so w never holds a dangling address.
    if (!Frm_pz_cj)
        Frm_pz_cj = new TFrm_pz_cj(nullptr);
    QPointer<TFrm_pz_cj> w = Frm_pz_cj;
    // A window that could not load its data is deleted without being shown.
    if (!w->initok()) {
        delete w.data();
        return;
    }
    w->exec();
}

void pz_cj_register()
{
    TFrm_work::register_window(QStringLiteral("N1"), pz_cj_show, TFrm_work::Guard::Full);
}
