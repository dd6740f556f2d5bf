#include "core/net/ftpget.h"
#include "core/downloadfile.h"
#include "core/files.h"
#include "core/net/fetch.h"
#include "core/net/jclftp.h"
#include "core/net/netstate.h"
#include "core/runstate.h"
#include "core/text.h"
#include "core/url.h"
#include <QFile>
#include <QFileInfo>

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

// Fetches the remote file into the partial file part: continued from its end when resume says
// it holds the start of this very file, otherwise fetched whole.  1 when part then holds the
// remote size (or, with the size unknown, the transfer succeeded); -1 when the partial file cannot
// be made here (no fault of the server).
int fetch(TJclftp &ftp, const QString &remote, const QString &part, qint64 remotesize, bool resume, bool &toolarge)
{
    QFile f(part);
    if (!part_open(f, part, resume))
        return -1;
    const qint64 from = resume ? f.size() : 0;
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
    // The server's name is made file-safe as the names of web replies are: "..\x" or "C:x" would
    // lead out of the download folder where a backslash or a drive letter means something.
    const QString remotename = filename_encode(file);
    QString name;
    switch (nametype) {
    case 1:
        name = filename + url_ext(file);
        break;
    case 2:
        name = remotename;
        break;
    case 3:
        name = filename_noext(remotename) + url_ext(filename);
        break;
    default:
        name = filename;
        break;
    }
    // A name of dots only names the folder or its parent, not a file, and one that ends as a
    // partial file names this download's own or another's: the caller's name stays.  A long name
    // is shortened so that its partial file ("._tmp" added) still fits the folder.
    if (dots_only(name) || name.endsWith(QLatin1String("._tmp"), Qt::CaseInsensitive))
        name = caller;
    name = filename_fit(name);
    filename = name;

    // What the server says about the file decides before any local file is touched: a file it
    // does not have fails the download.
    bool sizeknown = false;
    qint64 filetime = -1;
    qint64 remotesize = ftp.GetFileSize(file, &sizeknown, &filetime);
    if (sizeknown && remotesize < 0) {
        ftppassive = !ftppassive;
        return 0;
    }
    if (!sizeknown)
        remotesize = -1;
    // A finished file of that name: skipped, or stored under a free name beside it (samemod 1,
    // 0); samemod 2 replaces it.
    if (download_isfile(dir + name) && samemod != 2) {
        if (!sizeknown)
            return 0;
        if (samemod == 1)
            return 2;
        name = download_freename(dir, filename_fit(caller + url_ext(file)));
        filename = name;
    }
    // The partial file is named after the caller's name, whatever the file will be called, so
    // that another article's file of the same server name never finds it; it is continued only
    // when its record shows this address, this size and this modification time.
    const QString part = part_path(dir, filename_fit(caller));
    const PartOrigin origin{part_source(url), remotesize,
                            filetime >= 0 ? QString::number(filetime) : QString()};
    PartOrigin was;
    const bool resume = remotesize > 0 && part_origin(part, was) && was.source == origin.source
                        && was.size == origin.size && was.validator == origin.validator
                        && download_isfile(part) && QFileInfo(part).size() < remotesize;
    bool toolarge = false;
    int result = fetch(ftp, file, part, remotesize, resume, toolarge);
    // The folder takes no file, or will not take the finished one in its place: the server's
    // mode was not at fault, and a whole file holds nothing to continue.
    if (result < 0 || (result == 1 && !part_place(part, dir + name)))
        return 0;
    if (toolarge)
        net_logtoolarge(true, net_filelimit);
    if (result == 0) {
        // An empty partial file holds nothing to continue, nor does one that reached the limit
        // (it could only grow past it on the next attempt); one with bytes keeps its origin.
        if (toolarge || !download_isfile(part) || QFileInfo(part).size() == 0)
            part_remove(part);
        else
            part_record(part, origin);
        ftppassive = !ftppassive; // the next attempt tries the other mode
    }
    return result;
}
