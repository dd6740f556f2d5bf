#pragma once
#include <QString>
#include <QStringList>

// The update check and the restart through the restart program beside the program.

// The product key: names the update text on the server and is handed to the restart program.
inline const QString kProductKey = QStringLiteral("ze3voru");

// The restart program's file name in the program folder.
#ifdef _WIN32
inline const QString kRestartProgram = QStringLiteral("qxrs.exe");
#else
inline const QString kRestartProgram = QStringLiteral("qxrs");
#endif

// A restart was asked for while the program ran; the main block starts the restart program
// after the message loop.  restartextra is the extra argument for it ("/auto" in automatic mode).
extern bool restartflag;
extern QString restartextra;

// The product web server's address: [product] site of the settings file ("Wordharvest.ini"),
// with a trailing "/"; empty when the settings name none (there is no built-in server).  The
// welcome page, the help pages and the update folder lie below it.
QString product_site();
// The page below the product site; empty when no site is set.
QString product_url(const QString &page);
// An address the update may take: https, on the host (and port) of the site, which must be
// https itself.
bool update_urlok(const QString &site, const QString &url);
// What the update check says when the settings name no product site.
inline const QString kNoUpdateServer = QStringLiteral("\r\n未设置升级服务器，不检查更新");
inline const QString kNoUpdateServerBox = QStringLiteral("未设置升级服务器（设置文件[product] site），无法检查更新。");

// The four fields of the update text, each written "#name=value#" anywhere in it.
struct TUpdateInfo {
    QString productver;  // newest product version
    QString updaterver;  // file version of the current restart program
    QString updatersize; // its size in bytes, commas allowed
    QString updaterurl;  // where to download it
    // Optional fifth field "#updater_sha256=": the SHA-256 of the restart program, in hex.  When
    // the text gives it, a download (and the program in the folder) must have that digest.
    QString updatersha256;
};
// False unless the four fields are there (a field needs its closing "#").  Values are trimmed.
bool update_parse(const QString &text, TUpdateInfo &info);
// A size written with or without thousands separators; 0 when it is no number.
qint64 update_size(const QString &value);

// A GET with retries (at most trycount + 1 attempts); empty after the last failure.
QString url_getretry(const QString &url, int codepage, bool usessl);

// Fetches the update text, refreshes the restart program when the server offers another one
// and starts it with mode when the server has a newer product version.  mode: 1 automatic
// check, 2 the menu command or the check after the welcome page.  True once the restart
// program is current; every failure logs a line and answers false.
bool update_check(int mode, const QString &extra, const QString &productkey);

// Arms a restart after the main window closes.  False (and nothing armed) when the restart
// program is unusable.
bool restart_check();

// After the message loop: when a restart was armed, starts the restart program in mode 0
// with restartextra.
void restart_run();

// The restart program's command line: mode, process id, the program's quoted command line
// (args, the first being the program path) quoted again, the product key, the quoted extra.
QString restart_commandline(int mode, qint64 pid, const QStringList &args, const QString &productkey,
                            const QString &extra);
// Starts program folder + helpername with the command line of this process, hidden and
// without waiting.  A failed start is silent.
void restart_launch(int mode, const QString &helpername, const QString &productkey, const QString &extra);
