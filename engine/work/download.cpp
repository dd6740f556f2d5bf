#include "engine/work/download.h"
#include "core/downloadfile.h"
#include "core/downloadname.h"
#include "core/files.h"
#include "core/appdir.h"
#include "core/logsink.h"
#include "core/net/fetch.h"
#include "core/net/netstate.h"
#include "core/random.h"
#include "core/regex.h"
#include "core/runstate.h"
#include "core/tags.h"
#include "core/text.h"
#include "engine/watermark.h"
#include "engine/work/items.h"
#include <QCoreApplication>
#include <QRegularExpression>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <numeric>
#include <vector>

namespace {

const QString kScheme = QStringLiteral("^[a-zA-Z0-9]+:\\/\\/");
const QString kDrive = QStringLiteral("^[a-zA-Z]:[/|\\\\][^/\\\\]?");

// An address a finder may take: one with a scheme, or a drive path when the page itself was
// a local file.  Local files (drive paths, file:// addresses) are taken only from local pages:
// a page from the web must never make the program copy local files, which the upload would
// then send out.
bool takeable(const QString &address, bool localpage)
{
    if (localpage)
        return reg_test(kScheme, address) || reg_test(kDrive, address);
    return reg_test(kScheme, address) && !address.startsWith(QLatin1String("file:"), Qt::CaseInsensitive);
}

TFileFetch fetch_of(const TRDataCj &cj)
{
    TFileFetch f;
    f.accessdelay = cj.accessdelay;
    f.lgcookies = cj.lgcookies;
    f.Urllist = cj.Urllist;
    f.Compresspage = cj.Compresspage;
    f.cachecontrol = cj.cachecontrol;
    f.isurlencode = cj.isurlencode;
    f.usegetpost = cj.usegetpost;
    f.codepage = cj.codepage;
    return f;
}

// The public address under which the article's files will be reached after the upload.
QString base_address(const TRDataFile &file)
{
    QString base = file.datapost.Urlfile;
    if (!base.isEmpty() && !base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    return base + file.subuppath;
}

QString file_name(const TRDataFile &file, const TRDataPlan &plan, const QString &stamp, const TDownLists &lists)
{
    return plan.prename + QString::number(file.id) + stamp + QString::number(lists.saved.size() + 1);
}

// An address joins the seen list (and its lookups).
void see(TDownLists &lists, const QString &address)
{
    const QString key = address.toCaseFolded();
    lists.taken.insert(key);
    lists.seenat.insert(key, lists.seen.size());
    lists.seen << address;
}

// Up to trycount attempts of one download; the name comes back as saved.
bool download_tries(TRDataFile &file, TRDataPlan &plan, const QString &address, const QString &referer,
                    QString &name, int nametype)
{
    const TFileFetch rule = fetch_of(file.datacj);
    const int tries = qMax(1, trycount);
    for (int i = 0; i < tries; ++i) {
        if (i > 0)
            addlog(LogView::Info, QStringLiteral("状态：下载失败，尝试重新下载"), logcolor::green);
        QString n = name;
        download_storeclear();
        if (file_download(rule, address, referer, plan.samefile, n, nametype, file.savepath)) {
            name = n;
            return true;
        }
        if (stopflag)
            return false;
        // A folder that takes no file is no fault of the site: it is named, and not tried again.
        if (!download_storefailed().isEmpty()) {
            addlog(LogView::Info, QStringLiteral("错误：下载文件夹[ ") + file.savepath + QStringLiteral(" ]无法写入文件"),
                   logcolor::red);
            return false;
        }
    }
    return false;
}

// The outcome of one attempted address.  False: the article fails.
bool download_outcome(TRDataFile &file, TRDataPlan &plan, TDownLists &lists, const QString &address,
                      const QString &name, bool saved, bool joinseen)
{
    if (saved) {
        addlog(LogView::Info, QStringLiteral("状态：文件保存为:"), logcolor::black);
        addlog(LogView::Info, QStringLiteral("      ") + file.savepath + name, logcolor::black);
        const QString pub = base_address(file) + name;
        if (!lists.savedset.contains(pub)) {
            lists.savedset.insert(pub);
            lists.saved << pub;
        }
        lists.pairs << qMakePair(address.toLower(), pub);
        if (joinseen && !lists.seenat.contains(address.toCaseFolded()))
            see(lists, address);
        const int code = addwatermark(file, file.savepath + name);
        if (code > 0)
            addlog(LogView::Info, watermark_text(code), logcolor::purple);
        return true;
    }
    if (stopflag)
        return true; // the caller's stop test follows
    addlog(LogView::Info, QStringLiteral("状态：文件下载失败"), logcolor::black);
    if (!plan.forcepost)
        return false;
    const QString key = address.toCaseFolded();
    lists.failed << address;
    lists.taken.insert(key);
    if (const auto at = lists.seenat.constFind(key); at != lists.seenat.cend())
        lists.seen[*at].clear();
    addlog(LogView::Info, QStringLiteral("提示：已启用强制发布，继续处理本文"), logcolor::green);
    return true;
}

// The addresses of the attribute pattern's group 1 that are new, in order; they join seen.
QStringList new_addresses(const QString &pattern, const QString &value, TDownLists &lists, bool localpage)
{
    Tregarray table;
    reg_matchall(pattern, value, table, true);
    QStringList found;
    for (const QStringList &row : table) {
        if (row.size() < 2)
            continue;
        const QString address = trim32(row[1]);
        if (address.isEmpty() || !takeable(address, localpage))
            continue;
        if (lists.taken.contains(address.toCaseFolded()))
            continue;
        see(lists, address);
        found << address;
    }
    return found;
}

// "attr = 'address'" with one of the attribute names, the address captured by addr.
QString attribute_pattern(const QString &attrs, const QString &addr)
{
    return QStringLiteral("(?:") + attrs + QStringLiteral(")\\s*=\\s*[\"']?(") + addr
           + QStringLiteral(")(?:\"|'| |/>|>)");
}

// Where the words of a set start in a text, found in one pass however many words there are:
// an automaton of the reversed words run over the reversed text, so that at each position it
// knows the longest word starting there.  Texts and words are compared after the simple
// lower-case mapping (length-keeping), as replaceallci compares them.
class WordStarts {
public:
    explicit WordStarts(const QStringList &words)
    {
        nodes_.push_back(Node{});
        for (int w = 0; w < words.size(); ++w) {
            const QString word = lowered_simple(words[w]);
            if (word.isEmpty())
                continue;
            int at = 0;
            for (qsizetype i = word.size() - 1; i >= 0; --i) {
                const char16_t c = word[i].unicode();
                int next = child(at, c);
                if (next < 0) {
                    next = int(nodes_.size());
                    nodes_.push_back(Node{at, c, nodes_[at].depth + 1, 0, -1, -1});
                    edges_.insert(key(at, c), next);
                }
                at = next;
            }
            if (nodes_[at].word < 0) // the same word twice: the first one counts
                nodes_[at].word = w;
        }
        // Failure links level by level; a node's best word is its own, else its failure's.
        QList<int> order(nodes_.size() > 1 ? nodes_.size() - 1 : 0);
        std::iota(order.begin(), order.end(), 1);
        std::stable_sort(order.begin(), order.end(), [this](int a, int b) { return nodes_[a].depth < nodes_[b].depth; });
        nodes_[0].best = -1;
        for (int v : order) {
            Node &n = nodes_[v];
            int f = 0;
            if (n.parent != 0) {
                f = nodes_[n.parent].fail;
                int to = child(f, n.c);
                while (to < 0 && f != 0) {
                    f = nodes_[f].fail;
                    to = child(f, n.c);
                }
                f = to < 0 ? 0 : to;
            }
            n.fail = f;
            n.best = n.word >= 0 ? n.word : nodes_[f].best;
        }
    }

    // Where words start in text, in the order of the text: the position and the index of the
    // longest word that starts there.
    QList<QPair<qsizetype, int>> starts(const QString &text) const
    {
        const QString low = lowered_simple(text);
        QList<QPair<qsizetype, int>> hits;
        int at = 0;
        for (qsizetype i = low.size() - 1; i >= 0; --i) {
            if ((i & 0xffff) == 0)
                pump_events();
            const char16_t c = low[i].unicode();
            int to = child(at, c);
            while (to < 0 && at != 0) {
                at = nodes_[at].fail;
                to = child(at, c);
            }
            at = to < 0 ? 0 : to;
            if (nodes_[at].best >= 0)
                hits << qMakePair(i, nodes_[at].best);
        }
        std::reverse(hits.begin(), hits.end());
        return hits;
    }

private:
    struct Node {
        int parent = 0;
        char16_t c = 0;
        int depth = 0;
        int fail = 0;
        int word = -1; // the word that ends here (reversed: starts here)
        int best = -1; // the longest word among this node's and its failures'
    };
    static quint64 key(int node, char16_t c) { return (quint64(quint32(node)) << 16) | c; }
    int child(int node, char16_t c) const { return edges_.value(key(node, c), -1); }

    std::vector<Node> nodes_;
    QHash<quint64, int> edges_;
};

} // namespace

// An entry is what stands between "#-0-#" separators and line breaks, so a failed "…/a.png"
// never cuts into a saved "…/a.png.png".
QString failedentries_drop(const QString &value, const QStringList &failed)
{
    static const QRegularExpression separators(QStringLiteral("#-0-#|\\r\\n|\\n|\\r"),
                                               QRegularExpression::CaseInsensitiveOption);
    QSet<QString> bad;
    for (const QString &f : failed)
        if (!f.isEmpty())
            bad.insert(f.toCaseFolded());
    if (bad.isEmpty())
        return value;
    auto keep = [&](QStringView entry) {
        return bad.contains(trim32(entry.toString()).toCaseFolded()) ? QString() : entry.toString();
    };
    QString out;
    qsizetype pos = 0;
    for (auto it = separators.globalMatch(value); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += keep(QStringView(value).mid(pos, m.capturedStart() - pos)) + m.captured();
        pos = m.capturedEnd();
        pump_events();
    }
    return out + keep(QStringView(value).mid(pos));
}

// One pass over the tags: each img or embed tag up to its first download attribute (a match
// of the start pattern), then the first failed address after that attribute before the next
// "<"; the tag goes up to the first ">" after that address.  The same tags go as when each
// failed address had its own pattern "<(img|embed)[^<]*?(?:attrs) *=[^<]*?address[\s\S]*?>"
// run over the value in turn, without a search of the whole value per address.
QString failedtags_drop(const QString &value, const QStringList &failed, const QString &attrs)
{
    QStringList words;
    for (const QString &f : failed)
        if (!f.isEmpty())
            words << f;
    if (words.isEmpty() || is_blank(value))
        return value;
    const RegPattern start = reg_pattern(QStringLiteral("<(img|embed)[^<]*?(?:") + attrs + QStringLiteral(") *="));
    if (!start.isValid())
        return value;
    const QList<QPair<qsizetype, int>> hits = WordStarts(words).starts(value);
    if (hits.isEmpty())
        return value;
    QList<QPair<qsizetype, qsizetype>> cuts; // [from, to) of each removed tag
    qsizetype done = 0;                       // nothing before this is looked at again
    qsizetype next = 0;                       // the first hit not behind the tag in hand
    const RegSubject subject(value);
    // reg_each lets the window handle its events between the matches.
    const bool ok = reg_each(start, subject, true, [&](const RegMatch &m) {
        const qsizetype p = m.start(0), a = m.end(0);
        if (p < done)
            return true;
        while (next < hits.size() && hits[next].first < a)
            ++next;
        if (next >= hits.size())
            return false; // no failed address after this tag, nor after any later one
        // The address must stand before the next "<" after the attribute.
        const qsizetype s = hits[next].first;
        const qsizetype lt = value.indexOf(QLatin1Char('<'), a);
        if (lt >= 0 && s > lt)
            return true;
        const qsizetype gt = value.indexOf(QLatin1Char('>'), s + words[hits[next].second].size());
        if (gt < 0)
            return false; // no ">" after this address, nor after any later one
        cuts << qMakePair(p, gt + 1);
        done = gt + 1;
        return true;
    });
    if (!ok || cuts.isEmpty()) // a pattern the engine gives up on changes nothing, as before
        return value;
    QString out;
    out.reserve(value.size());
    qsizetype from = 0;
    for (const auto &c : cuts) {
        out += QStringView(value).mid(from, c.first - from);
        from = c.second;
    }
    out += QStringView(value).mid(from);
    return out;
}

// Leftmost, then longest: at each position the longest source that starts there is replaced,
// and the search goes on after it, so a source that begins or holds another is taken whole,
// as when the sources were replaced one by one from the longest, and an inserted public
// address is never searched again.
QString refs_rewrite(const QString &value, const QList<QPair<QString, QString>> &pairs)
{
    if (value.isEmpty() || pairs.isEmpty())
        return value;
    QStringList sources;
    sources.reserve(pairs.size());
    for (const auto &p : pairs)
        sources << p.first;
    QString out;
    out.reserve(value.size());
    qsizetype from = 0;
    for (const auto &[at, w] : WordStarts(sources).starts(value)) {
        if (at < from) // inside a source already replaced
            continue;
        out += QStringView(value).mid(from, at - from);
        out += pairs[w].second;
        from = at + sources[w].size();
    }
    out += QStringView(value).mid(from);
    return out;
}

bool downbyext(TRDataFile &file, TRDataPlan &plan, const QString &referer, TDownLists &lists, QString &value,
               const QString &stamp, bool localpage)
{
    const TRDataCj &cj = file.datacj;
    if (cj.filetype.isEmpty() || cj.filedownsign.isEmpty())
        return true;
    try {
        QStringList exts;
        for (const QString &e : nonblank_lines(cj.filetype.toLower(), true))
            exts << reg_escape(e);
        if (exts.isEmpty())
            return true;
        const QString pattern = attribute_pattern(
            cj.filedownsign, QStringLiteral("[^\"'>]+\\.(?:") + exts.join(QLatin1Char('|')) + QStringLiteral(")"));
        for (const QString &address : new_addresses(pattern, value, lists, localpage)) {
            if (stopflag)
                return true;
            QCoreApplication::processEvents();
            QString name = file_name(file, plan, stamp, lists) + url_fileextlc(address);
            const bool ok = download_tries(file, plan, address, referer, name, plan.keepfilename ? 2 : 0);
            if (!download_outcome(file, plan, lists, address, name, ok, false))
                return false;
        }
    } catch (...) {
        // The article goes on without the rest of this item's files.
    }
    return true;
}

bool downbysign(TRDataFile &file, TRDataPlan &plan, const QString &referer, TDownLists &lists, QString &value,
                const QString &stamp, bool localpage)
{
    const TRDataCj &cj = file.datacj;
    if (cj.filedownurl.isEmpty() || cj.filedownsign.isEmpty())
        return true;
    for (const QString &sign : nonblank_lines(cj.filedownurl, true)) {
        const QString pattern =
            attribute_pattern(cj.filedownsign, QStringLiteral("[^\"'>]*") + reg_escape(sign) + QStringLiteral("[^\"'>]*"));
        for (const QString &address : new_addresses(pattern, value, lists, localpage)) {
            if (stopflag)
                return true;
            QCoreApplication::processEvents();
            QString name = file_name(file, plan, stamp, lists);
            const bool ok = download_tries(file, plan, address, referer, name, plan.keepfilename ? 2 : 1);
            if (!download_outcome(file, plan, lists, address, name, ok, false))
                return false;
        }
    }
    return true;
}

bool downurlitem(TRDataFile &file, TRDataPlan &plan, const QString &referer, TDownLists &lists, QString &value,
                 const QString &extname, const QString &stamp, bool localpage)
{
    if (value.isEmpty())
        return true;
    const QString list = replaceall(value, QStringLiteral("#-0-#"), QStringLiteral("\r\n"));
    const QStringList signs = nonblank_lines(file.datacj.filedownurl, true);
    for (const QString &line : text_lines(list)) {
        if (stopflag)
            return true;
        pump_events();
        const QString address = trim32(line);
        if (address.isEmpty() || lists.taken.contains(address.toCaseFolded()) || !takeable(address, localpage))
            continue;
        QString name = file_name(file, plan, stamp, lists);
        int nametype;
        const QString ext = url_fileextlc(address);
        if (!ext.isEmpty()) {
            name += extname.isEmpty() ? ext : QLatin1Char('.') + extname;
            nametype = !plan.keepfilename ? 0 : (!extname.isEmpty() ? 3 : 2);
        } else {
            const auto sign = std::find_if(signs.begin(), signs.end(),
                                           [&](const QString &s) { return reg_test(reg_escape(s), address); });
            if (sign == signs.end())
                continue; // nothing tells that this address is a file
            if (!extname.isEmpty())
                name += QLatin1Char('.') + extname;
            if (plan.keepfilename)
                nametype = extname.isEmpty() ? 2 : 3;
            else
                nametype = extname.isEmpty() ? 1 : 0;
        }
        const bool ok = download_tries(file, plan, address, referer, name, nametype);
        if (!download_outcome(file, plan, lists, address, name, ok, true))
            return false;
    }
    return true;
}

QString subfolder_resolve(const TRDataFile &file, const QString &templ)
{
    QString s = tag_time(templ, file.posttime);
    tag_datafields(file, s, QStringLiteral("para"));
    s.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QStringList parts = s.split(QLatin1Char('/'));
    // The data tags bring text of the page: it may add folders, but an empty, "." or ".." part
    // (blanks around the dots included, which Windows drops) never leads the downloads or the
    // upload out of their folder, nor makes the two differ.
    parts.removeIf([](const QString &part) { return part.trimmed().isEmpty() || dots_only(part); });
    return parts.join(QLatin1Char('/'));
}

bool downfiles(TRDataFile &file, TRDataPlan &plan)
{
    if (!file.datacj.down)
        return true;
    ftppassive = true;
    const QString stamp = file.posttime.toString(QStringLiteral("ddhhmmss"));
    file.posttime = clock_now();
    TDownLists lists;

    // Folders use "/" everywhere; the rules may write either slash.
    QString savepath = plan.filepath.isEmpty() ? app_dir() + QStringLiteral("upload") : plan.filepath;
    savepath.replace(QLatin1Char('\\'), QLatin1Char('/'));
    savepath = folder_slash(savepath);
    const QString sub = subfolder_resolve(file, plan.filesubpath);
    if (!sub.isEmpty())
        savepath += folder_slash(sub);
    file.savepath = savepath;
    if (!dir_ensure(savepath)) {
        addlog(LogView::Info, QStringLiteral("错误：创建下载文件夹[ ") + savepath + QStringLiteral(" ]失败"),
               logcolor::red);
        return false;
    }
    file.subuppath = folder_slash(subfolder_resolve(file, file.datapost.filesubpath));

    // The files saved so far, as the upload and the clean-up of a failed article know them: set
    // on every way out, so that an article that fails at its third file still has its first two
    // deleted.
    const auto settle = [&file, &lists] {
        QStringList saved;
        for (const QString &s : lists.saved)
            if (!is_blank(s))
                saved << s.trimmed();
        file.upfiles = saved.join(QLatin1Char(','));
    };
    for (TRParaItem &item : file.userparas) {
        if (!item.isdown && !item.isurl)
            continue;
        const QString page = item.pageindex >= 0 && item.pageindex < file.HtmlsLink.size()
                                 ? file.HtmlsLink[item.pageindex]
                                 : QString();
        const QString referer = item.noreferer ? QString() : page;
        const bool localpage = url_islocal(page);
        if (item.isdown) {
            if (!downbyext(file, plan, referer, lists, item.value, stamp, localpage)
                || !downbysign(file, plan, referer, lists, item.value, stamp, localpage)) {
                settle();
                return false;
            }
            if (plan.delerrfile)
                item.value = failedtags_drop(item.value, lists.failed, file.datacj.filedownsign);
        } else {
            if (!downurlitem(file, plan, referer, lists, item.value, item.extname.trimmed(), stamp, localpage)) {
                settle();
                return false;
            }
            if (plan.delerrfile)
                item.value = failedentries_drop(item.value, lists.failed);
        }
        item.value = refs_rewrite(item.value, lists.pairs);
        if (plan.delerrfile && item.istotrim && !lists.failed.isEmpty())
            item.value = value_trimpages(item.value);
    }

    settle();
    return true;
}
