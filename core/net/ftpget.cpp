#include "core/net/ftpget.h"
#include "core/files.h"
#include "core/net/fetch.h"
#include "core/net/jclftp.h"
#include "core/net/netstate.h"
#include "core/runstate.h"
#include "core/text.h"
#include "core/url.h"
#include <QFile>
#include <QFileInfo>
#include <filesystem>

namespace {

struct FtpCall {
    TJclftp *ftp = new TJclftp;
    FtpCall()
    {
        netstate_begin();
        ftp_register(ftp);
    }
    ~FtpCall()
    {
        ftp_unregister(ftp);
        ftp->Close(); // ends the session and reports it in the status bar
        delete ftp;
        netstate_end();
    }
};

// Fetches the remote file into the partial file part: continued from its end when this download
// left it shorter than the remote file, otherwise fetched whole.  1 when part then holds the
// remote size (or, with the size unknown, the transfer succeeded).
int fetch(TJclftp &ftp, const QString &remote, const QString &part, qint64 remotesize, bool &toolarge)
{
    QFile f(part);
    if (!f.open(QIODevice::ReadWrite))
        return 0;
    qint64 from = 0;
    if (remotesize > 0 && f.size() < remotesize)
        from = f.size();
    else
        f.resize(0);
    f.seek(from);
    const bool ok = ftp.Download(remote, &f, from, net_filelimit);
    toolarge = ftp.DownloadTooLarge();
    f.close();
    if (toolarge)
        return 0;
    // A transfer that did not end well (the server's reply after the bytes never came, Stop, the
    // watchdog) is no success, whatever the file's size.
    if (!ok)
        return 0;
    if (remotesize >= 0)
        return QFileInfo(part).size() == remotesize ? 1 : 0;
    return 1;
}

// The complete partial file takes the place of the target.
bool put_in_place(const QString &part, const QString &target)
{
    // A rename replaces an existing target in one step, so there is never a moment without it.
    std::error_code ec;
    std::filesystem::rename(std::filesystem::path(part.toStdU16String()),
                            std::filesystem::path(target.toStdU16String()), ec);
    if (!ec)
        return true;
    if (QFileInfo::exists(target) && !QFile::remove(target))
        return false;
    if (QFile::rename(part, target))
        return true;
    const bool ok = file_copy(part, target);
    QFile::remove(part);
    return ok;
}

} // namespace

int FtpGetFile(QString &filename, const QString &url, const QString &folder, int nametype, int samemod)
{
    FtpCall call;
    TJclftp &ftp = *call.ftp;
    QString scheme, host, file, remotefolder, password, user, port;
    ftpurl_split(url, scheme, host, file, remotefolder, password, user, port);
    const bool tls = scheme == QLatin1String("ftps");
    bool isnum = false;
    const int portnum = port.toInt(&isnum);
    ftp.Server = host;
    ftp.Port = isnum ? portnum : 21;
    ftp.UserName = user;
    ftp.Password = password;
    ftp.Timeout = nettimeout * 1000;
    ftp.UseTLS = tls;
    if (tls)
        ftppassive = true; // FTPS through firewalls only works passively
    ftp.Passive = ftppassive;
    if (host.isEmpty() || !ftp.Open())
        return 0;
    ftp.Passive = ftppassive;
    if (!ftp.ChangeDir(addprefix(remotefolder, QStringLiteral("/"))))
        return 0;

    const QString dir = folder_slash(folder);
    const QString caller = filename;
    QString name;
    switch (nametype) {
    case 1:
        name = filename + url_ext(file);
        break;
    case 2:
        name = file;
        break;
    case 3:
        name = filename_noext(file) + url_ext(filename);
        break;
    default:
        name = filename;
        break;
    }
    // A name of dots only names the folder or its parent, not a file: the caller's name stays.
    // A long name is shortened so that its partial file ("._tmp" added) still fits the folder.
    if (dots_only(name))
        name = caller;
    name = filename_fit(name);
    filename = name;

    // What the server says about the file decides before any local file is touched: a file it
    // does not have fails the download.
    bool sizeknown = false;
    qint64 remotesize = ftp.GetFileSize(file, &sizeknown);
    if (sizeknown && remotesize < 0) {
        ftppassive = !ftppassive;
        return 0;
    }
    if (!sizeknown)
        remotesize = -1;
    // A finished file of that name: skipped, or stored under the caller's name (samemod 1, 0);
    // samemod 2 replaces it.  Only this download's own partial file is ever continued.
    if (QFileInfo::exists(dir + name) && samemod != 2) {
        if (!sizeknown)
            return 0;
        if (samemod == 1)
            return 2;
        name = caller + url_ext(file);
        filename = name;
    }
    const QString part = dir + name + QStringLiteral("._tmp");
    bool toolarge = false;
    int result = fetch(ftp, file, part, remotesize, toolarge);
    if (result == 1 && !put_in_place(part, dir + name))
        result = 0;
    if (toolarge)
        net_logtoolarge(true, net_filelimit);
    if (result == 0) {
        // An empty partial file holds nothing to continue, nor does one that reached the limit
        // (it could only grow past it on the next attempt).
        if (toolarge || (QFileInfo(part).exists() && QFileInfo(part).size() == 0))
            QFile::remove(part);
        ftppassive = !ftppassive; // the next attempt tries the other mode
    }
    return result;
}
