#include "core/update.h"
#include "core/downloadfile.h"
#include "core/appdir.h"
#include "core/dm.h"
#include "core/files.h"
#include "core/inifile.h"
#include "core/logsink.h"
#include "core/net/fetch.h"
#include "core/net/httproutines.h"
#include "core/runstate.h"
#include "core/schema.h"
#include "core/settings.h"
#include "core/sqldb.h"
#include "core/text.h"
#include "core/version.h"
#include "platform/cmdline.h"
#include "platform/fileversion.h"
#include "platform/shellrun.h"
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QUrl>
#include <exception>

bool restartflag = false;
QString restartextra;

namespace {

QString ini_path()
{
    return rdataconfig.inipathname.isEmpty() ? app_dir() + QStringLiteral("Wordharvest.ini") : rdataconfig.inipathname;
}

// The value of "#name=" up to the next "#"; false when the field or its end is missing.
bool field(const QString &text, const QString &name, QString &value)
{
    const QString open = QLatin1Char('#') + name + QLatin1Char('=');
    const qsizetype at = text.indexOf(open);
    if (at < 0)
        return false;
    const qsizetype from = at + open.size();
    const qsizetype end = text.indexOf(QLatin1Char('#'), from);
    if (end < 0)
        return false;
    value = text.mid(from, end - from).trimmed();
    return true;
}

// Keeps workflag set for the check and gives back what it was: a check that runs at the end
// of a list run must not clear the flag of the job around it.
class WorkGuard {
public:
    WorkGuard() : m_saved(workflag) { workflag = true; }
    ~WorkGuard() { workflag = m_saved; }
    WorkGuard(const WorkGuard &) = delete;
    WorkGuard &operator=(const WorkGuard &) = delete;

private:
    bool m_saved;
};

// Whether the file has the digest the update text announces; true when it announces none (the
// texts of older servers carry no digest).
bool digest_ok(const QString &path, const TUpdateInfo &u)
{
    if (u.updatersha256.isEmpty())
        return true;
    QFile f(path);
    QCryptographicHash h(QCryptographicHash::Sha256);
    if (!f.open(QIODevice::ReadOnly) || !h.addData(&f))
        return false;
    return QString::fromLatin1(h.result().toHex()).compare(u.updatersha256, Qt::CaseInsensitive) == 0;
}

// Downloads the restart program beside the old one and puts it in place only when its size (and
// the digest, when the update text gives one) is the announced one, so that a broken or foreign
// download never replaces a working restart program.
bool refresh_updater(const TUpdateInfo &u)
{
    const QString folder = app_dir();
    const QString target = folder + kRestartProgram;
    QString name = kRestartProgram + QStringLiteral(".new");
    QFile::remove(folder + name);
    // A part left by an earlier broken download would be continued: the bytes of another
    // file, or of a broken reply, would end up in the restart program.
    part_remove(part_path(folder, name));
    QString url = u.updaterurl;
    const int result = HttpGetFile(url, QString(), folder, false, 0, 0, name, 0, true, false, true, QString());
    const QString fresh = folder + name;
    if (result != 0 || file_size(fresh) != update_size(u.updatersize) || !digest_ok(fresh, u)) {
        QFile::remove(fresh);
        part_remove(part_path(folder, name));
        return false;
    }
    QFile::setPermissions(fresh, QFile::permissions(fresh) | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther
                                     | QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    QFile::remove(target + QStringLiteral(".old"));
    QFile::rename(target, target + QStringLiteral(".old"));
    if (!QFile::rename(fresh, target)) {
        QFile::rename(target + QStringLiteral(".old"), target);
        QFile::remove(fresh);
        return false;
    }
    QFile::remove(target + QStringLiteral(".old"));
    return true;
}

// An address from the update text as a log line shows it: on one line and not longer than a
// line needs (the text is the server's, of any length).
QString shown_address(const QString &url)
{
    const QString s = url.simplified();
    return char_count(s) > 200 ? char_left(s, 200) + QStringLiteral("…") : s;
}

} // namespace

QString product_site()
{
    // No made-up default: a server nobody here owns must never serve pages or programs to us.
    QString s = IniFile(ini_path()).readString(QStringLiteral("product"), QStringLiteral("site")).trimmed();
    if (!s.isEmpty() && !s.endsWith(QLatin1Char('/')))
        s += QLatin1Char('/');
    return s;
}

bool update_urlok(const QString &site, const QString &url)
{
    // Both as the transfer requests them (as url_getretry and the download fetch them).
    const QUrl s(http_requesturl(site, true, 0)), u(http_requesturl(url, true, 0));
    return s.isValid() && u.isValid() && s.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0
           && u.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 && !s.host().isEmpty()
           && s.host().compare(u.host(), Qt::CaseInsensitive) == 0 && s.port(443) == u.port(443);
}

QString product_url(const QString &page)
{
    const QString site = product_site();
    return site.isEmpty() ? QString() : site + page;
}

bool update_parse(const QString &text, TUpdateInfo &info)
{
    TUpdateInfo u;
    if (!field(text, QStringLiteral("product_ver"), u.productver) || !field(text, QStringLiteral("updater_ver"), u.updaterver)
        || !field(text, QStringLiteral("updater_size"), u.updatersize)
        || !field(text, QStringLiteral("updater_url"), u.updaterurl))
        return false;
    field(text, QStringLiteral("updater_sha256"), u.updatersha256);
    info = u;
    return true;
}

qint64 update_size(const QString &value)
{
    QString v = value;
    v.remove(QLatin1Char(','));
    bool ok = false;
    const qint64 n = v.trimmed().toLongLong(&ok);
    return ok ? n : 0;
}

QString url_getretry(const QString &url, int codepage, bool usessl)
{
    stopflag = false;
    for (int i = 0; i <= trycount && !stopflag; ++i) {
        QString u = url;
        QString content;
        QString cookies;
        if (url_get(u, content, cookies, false, false, usessl, codepage, true, false, true, rdatabase.userAgent,
                    QString()))
            return content;
    }
    return QString();
}

bool update_check(int mode, const QString &extra, const QString &productkey)
{
    WorkGuard busy;
    if (productkey.isEmpty())
        return false;
    // Every transfer of the check proves the server's identity.
    struct VerifyGuard {
        bool saved = net_verifytls;
        VerifyGuard() { net_verifytls = true; }
        ~VerifyGuard() { net_verifytls = saved; }
    } verify;
    const QString site = product_site();
    if (site.isEmpty()) {
        info(kNoUpdateServer, logcolor::green);
        return false;
    }
    // The update decides which program runs next: only over https, from the configured host.
    if (!update_urlok(site, site)) {
        info(QStringLiteral("\r\n升级服务器地址不是https地址，不检查更新"), logcolor::red);
        return false;
    }
    TUpdateInfo u;
    const QString text = url_getretry(site + QStringLiteral("update/") + productkey + QStringLiteral("update.inf"), 0,
                                      false);
    if (!update_parse(text, u)) {
        info(QStringLiteral("\r\n未连接到QX升级中心"), logcolor::green);
        return false;
    }
    const QString updater = app_dir() + kRestartProgram;
    const qint64 size = file_size(updater);
    if (size < 0) {
        info(QStringLiteral("\r\n无法正常访问更新程序qxrs.exe"), logcolor::green);
        return false;
    }
    const QString version = file_version(updater);
    if (ver_compare(u.updaterver, version) > 0 || update_size(u.updatersize) != size || !digest_ok(updater, u)) {
        if (!update_urlok(site, u.updaterurl)) {
            info(QStringLiteral("\r\n升级程序地址不是升级服务器的https地址，拒绝下载：") + shown_address(u.updaterurl),
                 logcolor::red);
            info(QStringLiteral("\r\n升级程序qxrs.exe更新失败，升级未完成"), logcolor::green);
            return false;
        }
        if (!refresh_updater(u)) {
            info(QStringLiteral("\r\n升级程序qxrs.exe更新失败，升级未完成"),
                 logcolor::green);
            return false;
        }
        info(QStringLiteral("\r\n升级程序qxrs.exe已更新"), logcolor::blue);
    }
    try {
        const int ver = IniFile(ini_path()).readInteger(QStringLiteral("product"), QStringLiteral("ver"), 0);
        if (ver > productver) {
            productver = ver;
            sql::exec(sql::db(TDM::base_connection()), QStringLiteral("update base set productver=:v"),
                      {{QStringLiteral(":v"), ver}});
        }
        if (ver_compare(u.productver, QString::number(productver)) > 0)
            restart_launch(mode, kRestartProgram, productkey, extra);
    } catch (const std::exception &e) {
        info(QStringLiteral("警告：") + QString::fromUtf8(e.what()), logcolor::red);
    }
    return true;
}

bool restart_check()
{
    if (file_version(app_dir() + kRestartProgram).isEmpty()) {
        info(QStringLiteral("\r\n警告：qxrs.exe文件无效，无法自动重启，请前往官网下载最新程序"),
             logcolor::purple);
        restartflag = false;
        return false;
    }
    if (automode)
        restartextra = QStringLiteral("/auto");
    restartflag = true;
    return true;
}

void restart_run()
{
    if (restartflag)
        restart_launch(0, kRestartProgram, kProductKey, restartextra);
}

QString restart_commandline(int mode, qint64 pid, const QStringList &args, const QString &productkey,
                            const QString &extra)
{
    QStringList quoted;
    for (const QString &a : args)
        quoted << cmdline_quote(a);
    const QString line = QString::number(mode) + QLatin1Char(' ') + QString::number(pid) + QLatin1Char(' ')
                         + cmdline_quote(quoted.join(QLatin1Char(' '))) + QLatin1Char(' ') + productkey
                         + QLatin1Char(' ') + cmdline_quote(extra);
    return line.trimmed();
}

void restart_launch(int mode, const QString &helpername, const QString &productkey, const QString &extra)
{
    QStringList args = QCoreApplication::arguments();
    // The restart starts the program by this path, whatever folder it was started from.
    if (args.isEmpty())
        args << QCoreApplication::applicationFilePath();
    else
        args[0] = QCoreApplication::applicationFilePath();
    const QString line = restart_commandline(mode, QCoreApplication::applicationPid(), args, productkey, extra);
    shell_run(cmdline_quote(app_dir() + helpername), line, false, false);
}
