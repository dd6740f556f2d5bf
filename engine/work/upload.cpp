#include "engine/work/upload.h"
#include "core/downloadname.h"
#include "core/files.h"
#include "core/logsink.h"
#include "core/net/jclftp.h"
#include "core/net/netstate.h"
#include "core/regex.h"
#include "core/runstate.h"
#include "core/tags.h"
#include "core/text.h"
#include "engine/work.h"
#include "engine/work/download.h"
#include <QCoreApplication>
#include <QFile>

namespace {

// A wait between attempts or files that the watchdog does not count as a silent transfer.  Also
// without a wait the transfer state starts anew: a watchdog's cut of the last attempt must not
// cut off the next one at once.
void upload_wait(int seconds)
{
    netstate_end();
    if (seconds > 0)
        delay(seconds * 1000);
    netstate_begin();
}

struct NetstateScope {
    NetstateScope() { netstate_begin(); }
    ~NetstateScope() { netstate_end(); }
};

// The remote folder of the article: the rule's folder and its sub-folder template.  False (with
// its log line) for a setting that cannot be used.
bool remote_folder(const TRDataFile &file, QString &folder)
{
    const TRDataPost &p = file.datapost;
    folder = p.pathfile;
    folder.replace(QLatin1Char('\\'), QLatin1Char('/'));
    folder = addprefix(folder, QStringLiteral("/"));
    // The sub-folder as the downloads made it (empty and dot parts dropped), so that the files go
    // where their public addresses say.
    const QString sub = subfolder_resolve(file, p.filesubpath);
    if (!sub.isEmpty()) {
        if (!filename_valid(sub)) {
            addlog(LogView::Info, QStringLiteral("错误：文件子目录名称[ ") + sub + QStringLiteral(" ]无效"), logcolor::red);
            return false;
        }
        folder = cutsuffix(folder, QStringLiteral("/")) + addprefix(sub, QStringLiteral("/"));
    }
    folder = cutsuffix(folder, QStringLiteral("/"));
    if (folder.size() >= 2 && !reg_test(QStringLiteral("^(/[^\\\\/:\"<>|]+)+$"), folder)) {
        addlog(LogView::Info, QStringLiteral("错误：FTP附件目录参数错误，请检查设置"), logcolor::red);
        return false;
    }
    return true;
}

// One sending of an article's files over FTP(S) or SFTP: passes over the files still to send,
// each pass on a checked (or fresh) connection, until every file is sent or passed over, the
// attempts run out or the run is stopped.  A file sent or passed over gives the next file all
// attempts again.
class FileSender {
public:
    FileSender(TRDataFile &file, TRDataPlan &plan, bool sftp) : file(file), plan(plan), p(file.datapost), sftp(sftp) {}
    bool run();

private:
    bool pass();
    bool keep_connection();
    QString openFolder() const { return folder.isEmpty() ? QStringLiteral("/") : folder; }
    bool send_file(qsizetype i);
    bool failed(qsizetype i);
    void done_with(qsizetype i)
    {
        lines.removeAt(i);
        n = tries;
    }
    void pass_over(qsizetype i)
    {
        done_with(i);
        addlog(LogView::Info, QStringLiteral("提示：已启用强制发布，继续执行"), logcolor::blue);
    }

    TRDataFile &file;
    TRDataPlan &plan;
    const TRDataPost &p;
    const bool sftp;
    TFileClient *c = nullptr;
    TJclftp *ftp = nullptr;
    QString folder, localdir, remotedir;
    QStringList lines;   // the files still to send, sent from the last one
    bool automode_pasv = false;
    int tries = 1;
    int n = 1;           // attempts left for the file at hand
    bool verify = true;  // the server answers size queries
    bool firstfile = true;
};

bool FileSender::run()
{
    if (file.upfiles.trimmed().isEmpty())
        return false;
    NetstateScope netstate;
    addlog(LogView::Info, QStringLiteral("状态：FTP上传开始"));
    if (sftp) {
        if (!uploadsftp)
            uploadsftp = new TJclsftp;
        c = uploadsftp;
    } else {
        if (!uploadftp)
            uploadftp = new TJclftp;
        c = ftp = uploadftp;
    }
    if (!remote_folder(file, folder))
        return false;
    if (!sftp)
        ftppassive = p.FTPpasv != 0;
    // Over FTPS the mode is always passive, so "automatic" has nothing to switch.
    automode_pasv = !sftp && p.FTPpasv == 2 && !p.useftps;

    localdir = folder_slash(file.savepath);
    QString names = file.upfiles;
    names.replace(QLatin1Char(','), QLatin1String("\r\n"));
    lines = text_lines(names.trimmed());
    tries = qMax(1, trycount);
    n = tries;
    remotedir = folder + QLatin1Char('/');

    // True only when every file went (or was passed over): a stop ends the sending early.
    if (stopflag)
        return lines.isEmpty();
    bool ok = pass();
    while (!ok && n >= 1 && !stopflag) {
        upload_wait(p.ftpdelay);
        ok = pass();
    }
    return ok && lines.isEmpty();
}

// A connection left from an earlier article is kept only while it answers and was opened with
// this rule's server, account and proxy; otherwise it is closed.  False when it did not answer.
bool FileSender::keep_connection()
{
    bool ok = true;
    bool differ = c->Server != p.FTPserver || c->Port != p.FTPport || c->UserName != p.FTPuser || c->Password != p.FTPpsw;
    if (ftp) {
        // The change into the article's folder goes with the question (the same commands, one
        // request less); when the connection is closed below, its answer goes with it.
        if (!ftp->Noop(openFolder()))
            ok = false;
        // A plain connection is no connection for a rule that asks for TLS (nor the other way).
        differ = differ || ftp->ProxyType != p.ftpproxytype || ftp->ProxyServer != p.ftpproxyurl
                 || ftp->UseTLS != p.useftps;
    }
    if (!ok || differ) {
        while (c->Connected() && !stopflag) {
            c->Abort();
            c->Close();
            QCoreApplication::processEvents();
        }
    }
    return ok;
}

// One pass: the connection and the remote folder, then the files still to send, until one
// fails.  True when the pass sent (or passed over) every file.
bool FileSender::pass()
{
    bool ok = true;
    if (c->Connected()) {
        ok = keep_connection();
        if (stopflag)
            return ok;
    }
    if (ftp) {
        if (p.useftps)
            ftppassive = true;
        ftp->Passive = ftppassive;
    }
    if (!c->Connected()) {
        c->Server = p.FTPserver;
        c->Port = p.FTPport;
        c->UserName = p.FTPuser;
        c->Password = p.FTPpsw;
        c->Timeout = nettimeout * 1000;
        if (ftp) {
            ftp->ProxyType = p.ftpproxytype;
            ftp->ProxyServer = p.ftpproxyurl;
            ftp->ProxyPort = p.ftpproxyport;
            ftp->ProxyUser = p.ftpproxyuser;
            ftp->ProxyPassword = p.ftpproxypwd;
            ftp->UseTLS = p.useftps;
        }
        if (!c->Open()) {
            addlog(LogView::Info, QStringLiteral("错误：FTP连接失败"), logcolor::red);
            ok = false;
        }
    }
    if (ok && !c->DoOpenCreatDir(openFolder())) {
        addlog(LogView::Info, QStringLiteral("错误：FTP目录 ") + folder + QStringLiteral(" 访问失败"), logcolor::red);
        ok = false;
    }
    if (!ok)
        --n;

    firstfile = true;
    for (qsizetype i = lines.size() - 1; ok && i >= 0 && !stopflag; --i)
        ok = send_file(i);
    if (!ok)
        c->Close();
    return ok;
}

// Sends lines[i], resuming a shorter remote copy and checking the size after, where the server
// answers size queries.  False when the pass has to end.
bool FileSender::send_file(qsizetype i)
{
    const QString name = url_filename(lines[i]);
    if (name.isEmpty()) {
        lines.removeAt(i);
        return true;
    }
    if (!firstfile)
        upload_wait(p.ftpdelay);
    firstfile = false;
    const QString local = localdir + name;
    addlog(LogView::Info, QStringLiteral("执行：开始上传文件:\r\n      ") + local);
    const qint64 size = qMax<qint64>(0, file_size(local));
    if (size == 0) {
        addlog(LogView::Info, QStringLiteral("提示：检测到文件无效"), logcolor::blue);
        if (plan.forcepost) {
            pass_over(i);
            return true;
        }
        return failed(i);
    }
    qint64 remote = -1;
    if (verify) {
        bool answered = false;
        remote = c->GetFileSize(name, &answered);
        if (!answered) {
            addlog(LogView::Info,
                   sftp ? QStringLiteral("提示：SFTP无法进行远程文件验证，切换无验证模式上传")
                        : QStringLiteral("提示：FTP无法进行远程文件验证，切换无验证模式上传"),
                   logcolor::green);
            verify = false;
            return false; // the pass ends without counting as an attempt
        }
    }
    {
        QFile src(local);
        bool sent = false;
        if (!src.open(QIODevice::ReadOnly)) {
            sent = false;
        } else if (verify && remote > 0 && remote == size) {
            done_with(i);
            addlog(LogView::Info, QStringLiteral("状态：文件已存在"));
            return true;
        } else if (verify && remote > 0 && remote < size) {
            addlog(LogView::Info, QStringLiteral("状态：开始续传文件"), logcolor::green);
            sent = src.seek(remote) && c->Upload(&src, name, true);
        } else {
            sent = c->Upload(&src, name, false);
            if (!sent && sftp)
                addlog(LogView::Info, QStringLiteral("错误：") + c->LastError(), logcolor::red);
        }
        if (!sent)
            return failed(i);
    }
    qint64 after = -1;
    if (verify) {
        bool answered = false;
        after = c->GetFileSize(name, &answered);
        if (answered && after != size)
            return failed(i);
    }
    done_with(i);
    const bool checked = sftp ? after != -1 : verify;
    addlog(LogView::Info, (checked ? QStringLiteral("状态：成功上传文件为：\r\n      ")
                                   : QStringLiteral("状态：上传文件为：\r\n      "))
                              + remotedir + name + QStringLiteral(" (") + QString::number(size)
                              + QStringLiteral(" 字节)"));
    if (plan.deldownfile)
        QFile::remove(local);
    return true;
}

// lines[i] was not sent: another attempt (in passive mode "automatic" with the other mode) while
// attempts are left, else passed over with forcepost, else the sending ends.  False when the
// pass has to end.
bool FileSender::failed(qsizetype i)
{
    addlog(LogView::Info, QStringLiteral("错误：FTP上传失败"), logcolor::red);
    if (n >= 2) {
        if (automode_pasv) {
            ftppassive = !ftppassive;
            addlog(LogView::Info,
                   ftppassive ? QStringLiteral("状态：FTP更换为PASV模式重试上传")
                              : QStringLiteral("状态：FTP更换为PORT模式重试上传"),
                   logcolor::green);
        } else {
            addlog(LogView::Info, QStringLiteral("状态：FTP准备重试上传"), logcolor::green);
        }
        --n;
        return false;
    }
    if (plan.forcepost) {
        pass_over(i);
        return true;
    }
    n = 0;
    return false;
}

} // namespace

bool ftpupload(TRDataFile &file, TRDataPlan &plan)
{
    return FileSender(file, plan, false).run();
}

bool sftpupload(TRDataFile &file, TRDataPlan &plan)
{
    return FileSender(file, plan, true).run();
}

bool upload_files(TRDataFile &file, TRDataPlan &plan)
{
    if (!file.datacj.down || !file.datapost.FTP || file.upfiles.isEmpty())
        return true;
    if (file.datapost.usesftp) {
        delete uploadftp;
        uploadftp = nullptr;
        return sftpupload(file, plan);
    }
    delete uploadsftp;
    uploadsftp = nullptr;
    return ftpupload(file, plan);
}

bool TFrm_work::upload(TRDataFile &file, TRDataPlan &plan)
{
    return upload_files(file, plan);
}
