#include "core/net/ftpget.h"
#include "core/files.h"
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
        delete ftp; // ends the connection
        netstate_end();
    }
};

// Fetches the remote file into local from offset (appending) or whole; 1 when the local file then
// has the remote size (or the size is not known and the transfer succeeded).
int fetch(TJclftp &ftp, const QString &remote, const QString &local, qint64 remotesize, bool resume)
{
    QFile f(local);
    qint64 from = 0;
    if (resume) {
        if (!f.open(QIODevice::ReadWrite))
            return 0;
        if (f.size() < remotesize) {
            from = f.size();
            f.seek(from);
        } else {
            f.resize(0);
        }
    } else if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return 0;
    }
    const bool ok = ftp.Download(remote, &f, from);
    f.close();
    if (remotesize >= 0)
        return QFileInfo(local).size() == remotesize ? 1 : 0;
    return ok ? 1 : 0;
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

    QString dir = folder;
    if (!dir.isEmpty() && !dir.endsWith(QLatin1Char('/')) && !dir.endsWith(QLatin1Char('\\')))
        dir += QLatin1Char('/');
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
    filename = name;

    int result = 0;
    bool resume = false;
    qint64 remotesize = -1;
    if (QFileInfo::exists(dir + name) && samemod != 2) {
        bool ok = false;
        remotesize = ftp.GetFileSize(file, &ok);
        if (!ok)
            return 0;
        if (QFileInfo(dir + name).size() != remotesize) {
            resume = true;
        } else if (samemod == 1) {
            return 2;
        } else {
            name = caller + url_ext(file);
            filename = name;
        }
    }
    if (remotesize < 0) {
        bool ok = false;
        const qint64 s = ftp.GetFileSize(file, &ok);
        if (ok)
            remotesize = s;
    }
    result = fetch(ftp, file, dir + name, remotesize, resume);
    if (result == 0)
        ftppassive = !ftppassive; // the next attempt tries the other mode
    return result;
}
