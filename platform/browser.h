#pragma once
#include <QString>

// What the program borrows from the system's web browser: its cookie store (the login browser
// logs in to a site, a rule takes the cookies over), its proxy settings and its compatibility mode.
// On Windows these are WinINet and the registry.  Elsewhere the program's own browser profile is
// the cookie store (a cookies.txt in Netscape format that the login browser keeps), the proxy
// comes from the system's proxy variables, and the compatibility mode does not exist.

// The cookies the store holds for url, HTTP-only ones included.  True when the extended lookup
// is not available (cookies then empty; use ie_cookie), false when it was asked.
bool ie_cookie_ex(const QString &url, QString &cookies);
// The same through the plain lookup (no HTTP-only cookies); empty on failure.
void ie_cookie(const QString &url, QString &cookies);
// The browser's version text; "7" when it cannot be read.
QString ie_version();
// Whether this platform's browser has an emulation mode that ie_emulation can set.
bool ie_emulation_available();
// Sets the browser emulation mode for this program; false when it cannot be written (and
// always where the mode does not exist).
bool ie_emulation(int value);
// The browser's proxy list ("host:port" or "http=host:port;https=host:port"), empty when none.
QString ie_proxy();
// The proxy the browser uses for scheme; true when a port above 0 was found.  proxyscheme, when
// asked, gets the proxy's own scheme as libcurl names it: "http" unless the entry names another
// ("https", "socks4", "socks4a", "socks5", "socks5h").
bool ie_proxyhost(const QString &scheme, QString &host, int &port, QString *proxyscheme = nullptr);
// The hosts the browser reaches without its proxy, as curl's no-proxy list (comma-separated,
// "*" for all); empty when every host goes through the proxy.
QString ie_proxybypass();

// The folder of the program's own browser profile (Linux); the login browser keeps its cookie
// file there.  Defaults to the folder "browser" beside the program.
QString browser_profiledir();
void browser_setprofiledir(const QString &dir);
// The cookie file inside the profile folder.
QString browser_cookiefile();
// Removes the session cookies (those without an expiry) from the cookie file.  The browser
// forgets them when the program ends, and a logout it later sees never reaches a cookie it no
// longer holds: kept in the file they would be handed to rules as if still valid.
void browser_dropsessioncookies();
// Stores (or replaces) one cookie in the cookie file; an empty value removes it.
bool browser_storecookie(const QString &domain, const QString &path, const QString &name, const QString &value,
                         bool httponly, bool secure, qint64 expires);
