#include "platform/browser.h"
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QSaveFile>
#include <QStringList>
#include <QUrl>
#include <initializer_list>

#ifdef Q_OS_WIN
#include <windows.h>
#include <wininet.h>
#endif

namespace {

QString g_profiledir;

// Splits a proxy list into its entries ("host:port" or "scheme=host:port") at semicolons and
// ASCII white space.  Asked before every web request: a plain scan, no pattern compiled per call.
QStringList proxy_entries(const QString &list)
{
    QStringList out;
    qsizetype start = -1;
    for (qsizetype i = 0; i <= list.size(); ++i) {
        const char16_t c = i < list.size() ? list.at(i).unicode() : u';';
        const bool sep = c == u';' || c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r';
        if (sep && start >= 0) {
            out << list.mid(start, i - start);
            start = -1;
        } else if (!sep && start < 0) {
            start = i;
        }
    }
    return out;
}

#ifndef Q_OS_WIN
struct StoredCookie {
    QString domain, path, name, value;
    bool subdomains = false, secure = false, httponly = false;
    qint64 expires = 0;
};

QList<StoredCookie> read_cookiefile()
{
    QList<StoredCookie> out;
    QFile f(browser_cookiefile());
    if (!f.open(QIODevice::ReadOnly))
        return out;
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    for (QString line : lines) {
        line.remove(QLatin1Char('\r'));
        StoredCookie c;
        if (line.startsWith(QLatin1String("#HttpOnly_"))) {
            c.httponly = true;
            line = line.mid(10);
        } else if (line.startsWith(QLatin1Char('#')) || line.trimmed().isEmpty()) {
            continue;
        }
        const QStringList p = line.split(QLatin1Char('\t'));
        if (p.size() < 7)
            continue;
        c.domain = p[0];
        c.subdomains = p[1] == QLatin1String("TRUE");
        c.path = p[2];
        c.secure = p[3] == QLatin1String("TRUE");
        c.expires = p[4].toLongLong();
        c.name = p[5];
        c.value = p.mid(6).join(QLatin1Char('\t'));
        out.append(c);
    }
    return out;
}

// A cookie set for a domain (".example.com") goes to that host and the hosts below it; one set by
// a host without naming a domain goes to that host only, as a browser sends it.
bool domain_matches(const QString &host, const StoredCookie &c)
{
    QString domain = c.domain;
    if (!c.subdomains)
        return host.compare(domain, Qt::CaseInsensitive) == 0;
    if (domain.startsWith(QLatin1Char('.')))
        domain = domain.mid(1);
    return host.compare(domain, Qt::CaseInsensitive) == 0
           || host.endsWith(QLatin1Char('.') + domain, Qt::CaseInsensitive);
}

// The cookie's path is the page's path or one of its folders: "/admin" covers "/admin" and
// "/admin/x", not "/administrator".
bool path_matches(const QString &path, QString cookiepath)
{
    cookiepath = QUrl::fromPercentEncoding(cookiepath.toUtf8());
    if (cookiepath.isEmpty())
        cookiepath = QStringLiteral("/");
    if (!path.startsWith(cookiepath))
        return false;
    return path.size() == cookiepath.size() || cookiepath.endsWith(QLatin1Char('/'))
           || path.at(cookiepath.size()) == QLatin1Char('/');
}

QString cookies_for(const QString &url, bool withHttpOnly)
{
    const QUrl u(url);
    // The browser keeps a host in its ASCII form; paths are compared as the text they stand for,
    // whether the browser kept them percent-encoded or not.
    const QString host = u.host(QUrl::EncodeUnicode);
    const QString path = u.path(QUrl::FullyDecoded).isEmpty() ? QStringLiteral("/") : u.path(QUrl::FullyDecoded);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    QStringList pairs;
    for (const StoredCookie &c : read_cookiefile()) {
        if (!domain_matches(host, c) || !path_matches(path, c.path))
            continue;
        if ((c.httponly && !withHttpOnly) || (c.secure && u.scheme() != QLatin1String("https")))
            continue;
        if (c.expires > 0 && c.expires < now)
            continue;
        pairs << c.name + QLatin1Char('=') + c.value;
    }
    return pairs.join(QLatin1String("; "));
}
#endif

} // namespace

QString browser_profiledir()
{
    if (!g_profiledir.isEmpty())
        return g_profiledir;
    return QCoreApplication::applicationDirPath() + QStringLiteral("/browser");
}

void browser_setprofiledir(const QString &dir) { g_profiledir = dir; }

QString browser_cookiefile() { return QDir(browser_profiledir()).filePath(QStringLiteral("cookies.txt")); }

#ifndef Q_OS_WIN

bool ie_cookie_ex(const QString &url, QString &cookies)
{
    cookies = cookies_for(url, true);
    return false;
}

void ie_cookie(const QString &url, QString &cookies) { cookies = cookies_for(url, false); }

// The embedded browser is current Chromium: report the newest version the callers know.
QString ie_version() { return QStringLiteral("11"); }

// The embedded browser has no compatibility mode to set: nothing is written, nothing succeeds.
bool ie_emulation_available() { return false; }
bool ie_emulation(int) { return false; }

// A proxy variable as a list entry: "host:port", or "scheme://host:port" when it names a scheme
// other than http; empty when it names no host and port or a scheme no proxy speaks.
static QString env_proxy_entry(const QByteArray &value)
{
    QString v = QString::fromLocal8Bit(value).trimmed();
    QString scheme = QStringLiteral("http");
    const int se = int(v.indexOf(QLatin1String("://")));
    if (se >= 0)
        scheme = v.left(se).toLower();
    else
        v = QStringLiteral("http://") + v;
    static const QStringList known = {QStringLiteral("http"),    QStringLiteral("https"),  QStringLiteral("socks4"),
                                      QStringLiteral("socks4a"), QStringLiteral("socks5"), QStringLiteral("socks5h")};
    if (!known.contains(scheme))
        return QString();
    const QUrl u(v);
    if (u.host().isEmpty() || u.port() <= 0)
        return QString();
    const QString hostport = u.host() + QLatin1Char(':') + QString::number(u.port());
    return scheme == QLatin1String("http") ? hostport : scheme + QStringLiteral("://") + hostport;
}

static QByteArray env_first(std::initializer_list<const char *> names)
{
    for (const char *n : names) {
        const QByteArray v = qgetenv(n);
        if (!v.trimmed().isEmpty())
            return v;
    }
    return QByteArray();
}

QString ie_proxy()
{
    // The system's proxy settings are the usual variables; build the browser's list form.
    QStringList parts;
    for (const char *scheme : {"http", "https", "ftp"}) {
        const QByteArray v = env_first({(QByteArray(scheme) + "_proxy").constData(),
                                        (QByteArray(scheme).toUpper() + "_PROXY").constData()});
        const QString entry = v.isEmpty() ? QString() : env_proxy_entry(v);
        if (!entry.isEmpty())
            parts << QString::fromLatin1(scheme) + QLatin1Char('=') + entry;
    }
    if (parts.isEmpty()) {
        const QByteArray v = env_first({"all_proxy", "ALL_PROXY"});
        const QString entry = v.isEmpty() ? QString() : env_proxy_entry(v);
        if (!entry.isEmpty())
            parts << entry;
    }
    return parts.join(QLatin1Char(';'));
}

// no_proxy as curl reads it: the lower-case variable first.
QString ie_proxybypass() { return QString::fromLocal8Bit(env_first({"no_proxy", "NO_PROXY"})).trimmed(); }

static bool write_cookiefile(const QList<StoredCookie> &all)
{
    // The profile holds the logins of the user's sites: the folder and the file are the owner's
    // alone.
    const QString dir = browser_profiledir();
    QDir().mkpath(dir);
    QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QSaveFile f(browser_cookiefile());
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QByteArray out = "# Netscape HTTP Cookie File\n";
    for (const StoredCookie &c : all) {
        out += (c.httponly ? QByteArray("#HttpOnly_") : QByteArray()) + c.domain.toUtf8() + '\t'
               + (c.subdomains ? "TRUE" : "FALSE") + '\t' + c.path.toUtf8() + '\t' + (c.secure ? "TRUE" : "FALSE")
               + '\t' + QByteArray::number(c.expires) + '\t' + c.name.toUtf8() + '\t' + c.value.toUtf8() + '\n';
    }
    f.write(out);
    return f.commit();
}

void browser_dropsessioncookies()
{
    QList<StoredCookie> all = read_cookiefile();
    const qsizetype before = all.size();
    all.removeIf([](const StoredCookie &c) { return c.expires <= 0; });
    if (all.size() != before)
        write_cookiefile(all);
}

bool browser_storecookie(const QString &domain, const QString &path, const QString &name, const QString &value,
                         bool httponly, bool secure, qint64 expires)
{
    QList<StoredCookie> all = read_cookiefile();
    for (int i = int(all.size()) - 1; i >= 0; --i)
        if (all[i].name == name && all[i].domain.compare(domain, Qt::CaseInsensitive) == 0 && all[i].path == path)
            all.removeAt(i);
    if (!value.isEmpty()) {
        StoredCookie c;
        c.domain = domain;
        c.subdomains = domain.startsWith(QLatin1Char('.'));
        c.path = path.isEmpty() ? QStringLiteral("/") : path;
        c.name = name;
        c.value = value;
        c.httponly = httponly;
        c.secure = secure;
        c.expires = expires;
        all.append(c);
    }
    return write_cookiefile(all);
}

#else // Q_OS_WIN

bool ie_cookie_ex(const QString &url, QString &cookies)
{
    cookies.clear();
    using Fn = BOOL(WINAPI *)(LPCWSTR, LPCWSTR, LPWSTR, LPDWORD, DWORD, LPVOID);
    HMODULE h = GetModuleHandleW(L"wininet.dll");
    Fn fn = h ? reinterpret_cast<Fn>(GetProcAddress(h, "InternetGetCookieExW")) : nullptr;
    if (!fn)
        return true;
    DWORD size = 4098;
    const std::wstring u = url.toStdWString();
    if (fn(u.c_str(), nullptr, nullptr, &size, 0x2000, nullptr)) {
        std::wstring buf(size + 1, L'\0');
        DWORD n = size + 1;
        if (fn(u.c_str(), nullptr, buf.data(), &n, 0x2000, nullptr))
            cookies = QString::fromWCharArray(buf.c_str());
    }
    return false;
}

void ie_cookie(const QString &url, QString &cookies)
{
    wchar_t buf[1024] = {};
    DWORD size = 1024;
    cookies = InternetGetCookieW(url.toStdWString().c_str(), nullptr, buf, &size) ? QString::fromWCharArray(buf)
                                                                                  : QString();
}

QString ie_version()
{
    HKEY key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Internet Explorer\\Version Vector", 0, KEY_READ, &key)
        != ERROR_SUCCESS)
        return QString();
    wchar_t buf[256] = {};
    DWORD size = sizeof buf;
    const LONG r = RegQueryValueExW(key, L"IE", nullptr, nullptr, reinterpret_cast<LPBYTE>(buf), &size);
    RegCloseKey(key);
    return r == ERROR_SUCCESS ? QString::fromWCharArray(buf) : QString();
}

bool ie_emulation_available() { return true; }

bool ie_emulation(int value)
{
    HKEY key;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE,
                        L"SOFTWARE\\Microsoft\\Internet Explorer\\MAIN\\FeatureControl\\FEATURE_BROWSER_EMULATION", 0,
                        nullptr, 0, KEY_WRITE, nullptr, &key, nullptr)
        != ERROR_SUCCESS)
        return false;
    const QString exe = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    const DWORD v = DWORD(value);
    const bool ok = RegSetValueExW(key, exe.toStdWString().c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE *>(&v),
                                   sizeof v)
                    == ERROR_SUCCESS;
    RegCloseKey(key);
    return ok;
}

QString ie_proxy()
{
    char buf[4096] = {};
    DWORD size = sizeof buf;
    if (!InternetQueryOptionW(nullptr, INTERNET_OPTION_PROXY, buf, &size))
        return QString();
    const auto *info = reinterpret_cast<INTERNET_PROXY_INFO *>(buf);
    if (info->dwAccessType != INTERNET_OPEN_TYPE_PROXY || !info->lpszProxy)
        return QString();
    return QString::fromLocal8Bit(reinterpret_cast<const char *>(info->lpszProxy));
}

QString ie_proxybypass()
{
    char buf[4096] = {};
    DWORD size = sizeof buf;
    if (!InternetQueryOptionW(nullptr, INTERNET_OPTION_PROXY, buf, &size))
        return QString();
    const auto *info = reinterpret_cast<INTERNET_PROXY_INFO *>(buf);
    if (info->dwAccessType != INTERNET_OPEN_TYPE_PROXY || !info->lpszProxyBypass)
        return QString();
    // WinINet's list parts hosts by ";" or blanks; "<local>" (names without a dot) has no
    // counterpart in curl's list and is left out.
    QStringList hosts;
    for (const QString &h : proxy_entries(QString::fromLocal8Bit(reinterpret_cast<const char *>(info->lpszProxyBypass))))
        if (h.compare(QLatin1String("<local>"), Qt::CaseInsensitive) != 0)
            hosts << (h.startsWith(QLatin1String("*.")) ? h.mid(1) : h);
    return hosts.join(QLatin1Char(','));
}

bool browser_storecookie(const QString &, const QString &, const QString &, const QString &, bool, bool, qint64)
{
    return false; // the login browser on Windows writes WinINet's own store
}

void browser_dropsessioncookies() {} // WinINet forgets them with the process

#endif

bool ie_proxyhost(const QString &scheme, QString &host, int &port, QString *proxyscheme)
{
    host.clear();
    port = 0;
    if (proxyscheme)
        *proxyscheme = QStringLiteral("http");
    const QStringList entries = proxy_entries(ie_proxy());
    if (entries.isEmpty())
        return false;
    // The entry named for the scheme; otherwise an entry without a scheme name serves every scheme.
    QString pick;
    for (const QString &e : entries) {
        const int eq = int(e.indexOf(QLatin1Char('=')));
        if (eq > 0 && e.left(eq).compare(scheme, Qt::CaseInsensitive) == 0) {
            pick = e.mid(eq + 1);
            break;
        }
    }
    if (pick.isEmpty())
        for (const QString &e : entries)
            if (!e.contains(QLatin1Char('='))) {
                pick = e;
                break;
            }
    const int scheme_end = int(pick.indexOf(QLatin1String("://")));
    if (scheme_end >= 0) {
        if (proxyscheme)
            *proxyscheme = pick.left(scheme_end).toLower();
        pick = pick.mid(scheme_end + 3);
    }
    while (pick.endsWith(QLatin1Char('/')))
        pick.chop(1);
    const int colon = int(pick.indexOf(QLatin1Char(':')));
    if (colon < 0)
        return false;
    bool ok = false;
    const int p = pick.mid(colon + 1).toInt(&ok);
    host = pick.left(colon);
    port = ok ? p : 0;
    return port > 0;
}
