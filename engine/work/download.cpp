#include "engine/work/download.h"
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
#include <QSet>
#include <algorithm>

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

// A sub-folder template with its time tags (at the article's time) and data tags resolved,
// with "/" as its separator.  The data tags bring text of the page: it may add folders, but a
// "." or ".." folder (blanks around the dots included, which Windows drops) never leads the
// downloads or the upload out of their folder.
QString subpath_resolve(const TRDataFile &file, const QString &templ)
{
    QString s = tag_time(templ, file.posttime);
    tag_datafields(file, s, QStringLiteral("para"));
    s.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QStringList parts = s.split(QLatin1Char('/'));
    parts.removeIf([](const QString &part) { return dots_only(part); });
    return parts.join(QLatin1Char('/'));
}

QString file_name(const TRDataFile &file, const TRDataPlan &plan, const QString &stamp, const TDownLists &lists)
{
    return plan.prename + QString::number(file.id) + stamp + QString::number(lists.saved.size() + 1);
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
        if (file_download(rule, address, referer, plan.samefile, n, nametype, file.savepath)) {
            name = n;
            return true;
        }
        if (stopflag)
            return false;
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
        if (!lists.saved.contains(pub))
            lists.saved << pub;
        lists.pairs << qMakePair(address.toLower(), pub);
        if (joinseen && !lists.seen.contains(address, Qt::CaseInsensitive))
            lists.seen << address;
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
    lists.failed << address;
    for (QString &seen : lists.seen)
        if (seen.compare(address, Qt::CaseInsensitive) == 0)
            seen.clear();
    addlog(LogView::Info, QStringLiteral("提示：已启用强制发布，继续处理本文"), logcolor::green);
    return true;
}

// The addresses of the attribute pattern's group 1 that are new, in order; they join seen.
QStringList new_addresses(const QString &pattern, const QString &value, TDownLists &lists, bool localpage)
{
    Tregarray table;
    reg_matchall(pattern, value, table, true);
    // The addresses taken up so far, case folded: a page may hold tens of thousands of images,
    // and a search of the whole list for each would hold the window for minutes.
    QSet<QString> known;
    known.reserve(lists.seen.size() + lists.failed.size() + table.size());
    for (const QStringList *list : {&lists.seen, &lists.failed})
        for (const QString &a : *list)
            known.insert(a.toCaseFolded());
    QStringList found;
    for (const QStringList &row : table) {
        if (row.size() < 2)
            continue;
        const QString address = trim32(row[1]);
        if (address.isEmpty() || !takeable(address, localpage))
            continue;
        const QString key = address.toCaseFolded();
        if (known.contains(key))
            continue;
        known.insert(key);
        lists.seen << address;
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

} // namespace

// An entry is what stands between "#-0-#" separators and line breaks, so a failed "…/a.png"
// never cuts into a saved "…/a.png.png".
QString failedentries_drop(const QString &value, const QStringList &failed)
{
    static const QRegularExpression separators(QStringLiteral("#-0-#|\\r\\n|\\n|\\r"),
                                               QRegularExpression::CaseInsensitiveOption);
    auto keep = [&](const QString &entry) {
        const QString address = trim32(entry);
        for (const QString &bad : failed)
            if (!bad.isEmpty() && address.compare(bad, Qt::CaseInsensitive) == 0)
                return QString();
        return entry;
    };
    QString out;
    qsizetype pos = 0;
    for (auto it = separators.globalMatch(value); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += keep(value.mid(pos, m.capturedStart() - pos)) + m.captured();
        pos = m.capturedEnd();
    }
    return out + keep(value.mid(pos));
}

QString failedtags_drop(const QString &value, const QStringList &failed, const QString &attrs)
{
    QString out = value;
    for (const QString &bad : failed)
        out = reg_replace(out,
                          QStringLiteral("<(img|embed)[^<]*?(?:") + attrs + QStringLiteral(") *=[^<]*?") + reg_escape(bad)
                              + QStringLiteral("[\\s\\S]*?>"),
                          QString(), false);
    return out;
}

QString refs_rewrite(const QString &value, const QList<QPair<QString, QString>> &pairs)
{
    // Longest source first, so an address that is the start of another never cuts into it.
    auto sorted = pairs;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto &a, const auto &b) { return a.first.size() > b.first.size(); });
    QString out = value;
    for (const auto &p : sorted)
        out = replaceallci(out, p.first, p.second);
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
    QString list = value;
    list.replace(QLatin1String("#-0-#"), QLatin1String("\r\n"));
    const QStringList signs = nonblank_lines(file.datacj.filedownurl, true);
    for (const QString &line : text_lines(list)) {
        if (stopflag)
            return true;
        QCoreApplication::processEvents();
        const QString address = trim32(line);
        if (address.isEmpty() || lists.seen.contains(address, Qt::CaseInsensitive)
            || lists.failed.contains(address, Qt::CaseInsensitive) || !takeable(address, localpage))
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
    QString sub = subpath_resolve(file, plan.filesubpath);
    if (!sub.isEmpty()) {
        sub.replace(QLatin1Char('\\'), QLatin1Char('/'));
        sub = folder_slash(sub);
        if (sub.startsWith(QLatin1Char('/')))
            sub.remove(0, 1);
        savepath += sub;
    }
    file.savepath = savepath;
    if (!dir_ensure(savepath)) {
        addlog(LogView::Info, QStringLiteral("错误：创建下载文件夹[ ") + savepath + QStringLiteral(" ]失败"),
               logcolor::red);
        return false;
    }
    QString up = subpath_resolve(file, file.datapost.filesubpath);
    if (!up.isEmpty()) {
        up.replace(QLatin1Char('\\'), QLatin1Char('/'));
        up = folder_slash(up);
        if (up.startsWith(QLatin1Char('/')))
            up.remove(0, 1);
    }
    file.subuppath = up;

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
