/*
 * Pages, form posts and file downloads enter here and are sent to the disk, the HTTP routines or
 * FtpGetFile according to their address. A local path is recognised first, so it reaches neither
 * the network nor the cookie handling. The page functions report failure as false, while
 * file_download also turns the result codes of the transfer routines into a bool and follows a web
 * reply that redirects to FTP. The size limits and the proxy flag are globals shared with those
 * routines: url_get and url_getpost clear the flag at the start, and url_getpost reads it between
 * its POST and its GET.
 */
#include "core/net/fetch.h"
#include "core/charset.h"
#include "core/files.h"
#include "core/downloadname.h"
#include "core/net/ftpget.h"
#include "core/net/httproutines.h"
#include "core/runstate.h"
#include "core/url.h"
#include "core/logsink.h"
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <zlib.h>

namespace {

// Inflates data with the given zlib window bits; false unless the stream ends properly, and
// false with toolarge set when the result would pass limit bytes.
bool inflate_with(const QByteArray &in, int windowBits, QByteArray &out, qint64 limit, bool &toolarge)
{
    toolarge = false;
    z_stream z{};
    if (inflateInit2(&z, windowBits) != Z_OK)
        return false;
    // zlib declares next_in without const by default although inflate only reads from it, hence
    // the cast.
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.constData()));
    z.avail_in = uInt(in.size());
    QByteArray result;
    char buf[65536];
    int rc = Z_OK;
    do {
        z.next_out = reinterpret_cast<Bytef *>(buf);
        z.avail_out = sizeof buf;
        rc = inflate(&z, Z_NO_FLUSH);
        // Damaged data leaves the loop here. Data that merely stops early can end the loop with rc
        // still Z_OK, which the test after inflateEnd turns into a failure.
        if (rc != Z_OK && rc != Z_STREAM_END)
            break;
        result.append(buf, int(sizeof buf - z.avail_out));
        // Tested after each chunk, so memory passes the limit by at most one 65536-byte buffer. A
        // result of exactly limit bytes is accepted, and a limit of 0 or less switches the test
        // off.
        if (limit > 0 && result.size() > limit) {
            toolarge = true;
            break;
        }
    } while (rc != Z_STREAM_END && (z.avail_in > 0 || z.avail_out == 0));
    inflateEnd(&z);
    if (toolarge || rc != Z_STREAM_END)
        return false;
    // out is written on success only, so body_inflate can hand the same array to a second attempt.
    out = result;
    return true;
}

// The last part of a path, as written (wildcards included).
QString last_part(const QString &path)
{
    // Either separator counts, whichever comes last. With neither, both searches give -1 and the
    // whole path is returned; a path ending in a separator gives an empty name, which local_get
    // takes as a folder.
    const int cut = int(qMax(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\'))));
    return path.mid(cut + 1);
}

} // namespace

bool url_islocal(const QString &url)
{
    static const QRegularExpression drive(QStringLiteral("^[a-zA-Z]:(/|\\\\)[^/\\\\]?"));
    if (drive.match(url).hasMatch())
        return true;
#ifndef Q_OS_WIN
    // An address starting with "//" names a host rather than a path, so it is not local.
    if (url.startsWith(QLatin1Char('/')) && !url.startsWith(QLatin1String("//")))
        return true;
#endif
    return false;
}

qint64 net_replylimit = qint64(64) << 20;
qint64 net_filelimit = qint64(1) << 30;
bool net_verifytls = false;

void net_logtoolarge(bool download, qint64 limit)
{
    // Shifting right by 20 turns bytes into whole megabytes: 67108864 gives 64, and a limit below
    // 1048576 shows as 0.
    const QString mb = QString::number(limit >> 20);
    addlog(LogView::Info,
           download ? QStringLiteral("错误：文件超过%1 MB的上限，下载中止").arg(mb)
                    : QStringLiteral("错误：网页内容超过%1 MB的上限，接收中止").arg(mb),
           logcolor::red);
}

bool net_proxyrefused = false;

void net_logproxyrefused()
{
    addlog(LogView::Info, QStringLiteral("错误：代理服务器拒绝登录，请在系统-基本设置中检查代理用户和代理密码"),
           logcolor::red);
}

QByteArray body_inflate(const QByteArray &body, bool *toolarge)
{
    if (toolarge)
        *toolarge = false;
    if (body.isEmpty())
        return {};
    QByteArray out;
    bool big = false;
    // zlib-wrapped first, as the reply announces; servers that send bare deflate data are common.
    if (inflate_with(body, 15, out, net_replylimit, big))
        return out;
    // Negative window bits tell zlib to expect raw deflate without header or checksum. An attempt
    // that already hit the limit is not repeated, since the size has settled the outcome.
    if (!big && inflate_with(body, -15, out, net_replylimit, big))
        return out;
    if (big) {
        if (toolarge)
            *toolarge = true;
        return {};
    }
    return body;
}

QString url_query(const QString &url)
{
    // Only the first "?" separates: "a?b=1?c" gives "b=1?c".
    const int q = int(url.indexOf(QLatin1Char('?')));
    return q < 0 ? QString() : url.mid(q + 1);
}

bool local_get(const QString &path, QString &content, int codepage)
{
    content.clear();
    QString p = url_clean(path);
#ifdef Q_OS_WIN
    p.replace(QLatin1Char('/'), QLatin1Char('\\'));
#endif
    const QString name = last_part(p);
    const bool wildcard = name.contains(QLatin1Char('?')) || name.contains(QLatin1Char('*'));
    if (!name.isEmpty() && !wildcard) {
        QFileInfo fi(p);
        if (fi.exists() && fi.isFile()) {
            QFile f(p);
            if (!f.open(QIODevice::ReadOnly))
                return false;
            QByteArray bytes = f.readAll();
            // 1F 8B is the gzip signature, and adding 16 to the window bits makes zlib expect a
            // gzip wrapper. A gzip file that is damaged or too large fails the read, so its packed
            // bytes are never decoded as text.
            if (bytes.size() >= 2 && uchar(bytes[0]) == 0x1F && uchar(bytes[1]) == 0x8B) {
                QByteArray plain;
                bool big = false;
                if (!inflate_with(bytes, 15 + 16, plain, net_replylimit, big)) {
                    if (big)
                        net_logtoolarge(false, net_replylimit);
                    return false;
                }
                if (!plain.isEmpty())
                    bytes = plain;
            }
            // The empty argument is where text_request passes the reply headers; a file on disk
            // has none.
            content = bytes_totext(bytes, QString(), codepage);
            return true;
        }
        // Whatever is not a regular file is tried as a folder, so "C:\docs" becomes "C:\docs\". A
        // path that does not exist also gets here, matches no entries and returns true with empty
        // content.
        p += QDir::separator();
    }
    // A folder (ending with a separator) lists everything; otherwise the last part is a mask.
    // Entries come in name order, folders among files, as the Windows file systems list them.
    QString dir = p, mask = QStringLiteral("*");
    if (!p.endsWith(QLatin1Char('/')) && !p.endsWith(QLatin1Char('\\'))) {
        // For "C:\docs\*.txt" the name is "*.txt", which leaves "C:\docs\" as dir. The separator
        // stays on because the listing builds each path as dir plus file name.
        dir = p.left(p.size() - name.size());
        mask = name;
    }
    // QDir leaves out hidden and system entries unless they are asked for.
    const QFileInfoList entries =
        QDir(dir).entryInfoList({mask}, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                QDir::Name | QDir::IgnoreCase);
    int n = 0;
    for (const QFileInfo &e : entries) {
        ++n;
        content += QString::number(n) + QStringLiteral(".\r\n") + (e.isDir() ? QStringLiteral("[Dir]") : QStringLiteral("[File]"))
                   + QStringLiteral("\r\nName:  ") + e.fileName() + QStringLiteral("\r\nPath:  ") + dir + e.fileName()
                   + QStringLiteral("\r\n");
        if (!e.isDir())
            content += QStringLiteral("Size:  ") + QString::number(e.size()) + QStringLiteral("\r\n");
        content += QStringLiteral("Time:  ") + e.lastModified().toLocalTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))
                   + QStringLiteral("\r\n\r\n");
    }
    return true;
}

bool url_get(QString &url, QString &content, QString &cookies, bool containheader, bool syncookies, bool usessl,
             int codepage, bool Compresspage, bool cachecontrol, bool isurlencode, const QString &useragent,
             const QString &referer, int *status)
{
    content.clear();
    // Cleared before the local branch too, so that reading a local file does not leave an earlier
    // request's refusal standing.
    net_proxyrefused = false;
    if (status)
        *status = 0;
    if (url_islocal(url))
        return local_get(url, content, codepage);
    // After a successful GET, url holds the address the client ended on, which is why it is passed
    // by reference.
    return HttpGetText(url, content, cookies, containheader, syncookies, usessl, codepage, Compresspage, cachecontrol,
                       isurlencode, useragent, referer, status);
}

bool url_post(int &status, QString &content, QString &cookies, bool containheader, bool noproxy, bool syncookies,
              bool usessl, int codepage, bool Compresspage, bool cachecontrol, bool isurlencode,
              const QString &postdata, const QString &referer, const QString &url)
{
    QString data = postdata;
    // Data built by url_getpost passes through here as well, so line breaks in its extradata also
    // separate fields.
    data.replace(QLatin1String("\r\n"), QLatin1String("&"));
    return HttpPostText(status, content, cookies, containheader, noproxy, syncookies, usessl, codepage, Compresspage,
                        cachecontrol, isurlencode, data, referer, url);
}

bool url_getpost(QString &url, QString &content, QString &cookies, bool containheader, bool noproxy, bool syncookies,
                 bool usessl, int codepage, bool Compresspage, bool cachecontrol, bool isurlencode,
                 const QString &extradata, const QString &useragent, const QString &referer, int *status)
{
    content.clear();
    net_proxyrefused = false;
    if (status)
        *status = 0;
    if (url_islocal(url))
        return local_get(url, content, codepage);
    // With "page?id=5" and extradata "x=1" the body is "id=5&x=1". The query is not cut from the
    // address, so it is sent in both places.
    const QString data = query_encode(url_query(url), codepage) + QLatin1Char('&') + extradata;
    // Kept apart from status so that the code of a rejected post does not reach the caller as the
    // final answer.
    int poststatus = 0;
    if (url_post(poststatus, content, cookies, containheader, noproxy, syncookies, usessl, codepage, Compresspage,
                 cachecontrol, isurlencode, data, referer, url)
        && poststatus >= 200 && poststatus <= 399) {
        if (status)
            *status = poststatus;
        return true;
    }
    // The GET goes through the same proxy with the same account.
    if (net_proxyrefused)
        return false;
    // url_get starts by clearing content, so an error page from the failed post is dropped.
    // Cookies that the post brought are kept when syncookies is set, and go out with this GET.
    // useragent applies only here, as HttpPostText takes its own from the settings.
    return url_get(url, content, cookies, containheader, syncookies, usessl, codepage, Compresspage, cachecontrol,
                   isurlencode, useragent, referer, status);
}

bool file_download(const TFileFetch &rule, const QString &fileurl, const QString &referer, int samemod,
                   QString &filename, int nametype, const QString &folder)
{
    delay(rule.accessdelay * 1000);
    addlog(LogView::Info, QStringLiteral("执行：开始下载文件："), logcolor::black);
    addlog(LogView::Info, QStringLiteral("      ") + fileurl, logcolor::black);
    QString url = dlurl_decode(fileurl);
    // A download manager's link stands for a file on the web: what it hides is fetched over the
    // web's and the file servers' protocols only, never read from this machine (a page may hide
    // any local path in one, and the upload would send the copy out).
    if (url != fileurl) {
        // Clearing url sends a refused link down the same path as one that could not be decoded.
        // An address that decoding left unchanged skips this test, so a plain local path can still
        // be copied below.
        static const QRegularExpression transfer(QStringLiteral("^(https?|ftps?)://"),
                                                 QRegularExpression::CaseInsensitiveOption);
        if (!transfer.match(url).hasMatch())
            url.clear();
    }
    if (url.isEmpty()) {
        addlog(LogView::Info, QStringLiteral("状态：文件网址解码失败"), logcolor::green);
        return false;
    }
    if (url != fileurl)
        addlog(LogView::Info, QStringLiteral("执行：文件网址解析：\r\n      ") + url, logcolor::green);
    filename = filename_encode(filename).toLower();
    const QString dir = folder_slash(folder);

    // Shared by direct FTP addresses and by web replies that redirect to FTP. FtpGetFile writes
    // the stored name into filename, and a file already there (2) counts as success.
    auto ftp_result = [&](const QString &address) {
        const int r = FtpGetFile(filename, address, dir, nametype, samemod);
        if (r == 2)
            addlog(LogView::Info, QStringLiteral("状态：下载目录已有同名文件，跳过下载"), logcolor::black);
        return r == 1 || r == 2;
    };

    if (url_islocal(url)) {
        QString name = filename;
        // With filename "photo1" and source "D:/pics/cat.jpg", 1 gives "photo1.jpg" and 2 gives
        // "cat.jpg"; 3 joins "cat" with the extension of filename, and other values keep filename
        // as it is.
        switch (nametype) {
        case 1:
            name += url_ext(url);
            break;
        case 2:
            name = url_name(url);
            break;
        case 3:
            name = filename_noext(url_name(url)) + url_fileextlc(filename);
            break;
        default:
            break;
        }
        filename = name;
        // The copy is written where a link of that name points: the link goes first.
        if (QFileInfo(dir + name).isSymLink() && !QFile::remove(dir + name))
            return false;
        return file_copy(url, dir + name);
    }
    if (url.startsWith(QLatin1String("ftp://"), Qt::CaseInsensitive)
        || url.startsWith(QLatin1String("ftps://"), Qt::CaseInsensitive))
        return ftp_result(url);

    const bool tls = url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
    // A file on another site than the rule's gets none of the rule's cookies.
    const QString cookies = rule_cookiesite(rule.Urllist, url) ? rule.lgcookies : QString();
    int r;
    const QString query = query_encode(url_query(url), rule.codepage);
    // An address without a query has nothing to post and goes straight to GET.
    if (rule.usegetpost && !query.trimmed().isEmpty()) {
        r = HttpPostFile(url, query, referer, tls, samemod, rule.codepage, filename, nametype, rule.Compresspage,
                         rule.cachecontrol, rule.isurlencode, cookies, dir);
        // 4 means the server answered the POST with status 405, method not allowed, so the same
        // address is asked for again with GET.
        if (r == 4)
            r = HttpGetFile(url, referer, dir, tls, samemod, rule.codepage, filename, nametype, rule.Compresspage,
                            rule.cachecontrol, rule.isurlencode, cookies);
    } else {
        r = HttpGetFile(url, referer, dir, tls, samemod, rule.codepage, filename, nametype, rule.Compresspage,
                        rule.cachecontrol, rule.isurlencode, cookies);
    }
    switch (r) {
    case 0:
        return true;
    case 3:
        addlog(LogView::Info, QStringLiteral("状态：下载目录已有同名文件，跳过下载"), logcolor::black);
        return true;
    // The HTTP routine has replaced url with the redirect target, so this passes on the FTP
    // address and not the web address first requested.
    case 2:
        return ftp_result(url);
    default:
        return false;
    }
}
