/*
 * Registers or removes a command that runs at login. On Windows the entry is a registry value;
 * elsewhere it is a desktop entry file whose path autorun_entry derives from the title, so
 * removing finds what was written only if the title is the same. There the command passes through
 * two layers of escaping, exec_quote first and the file's own rule last.
 */
#include "platform/autorun.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#ifdef Q_OS_WIN
#include <windows.h>

QString autorun_entry(const QString &title) { return title; }

bool autorun_set(const QString &title, const QString &cmdline, bool on, bool once)
{
    // The two keys are separate: an entry written with once is removed only by a call that also
    // sets once.
    const std::wstring keyname = once ? L"Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce"
                                      : L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
    HKEY key;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, keyname.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr)
        != ERROR_SUCCESS)
        return false;
    const std::wstring name = title.toStdWString();
    LONG r;
    if (on) {
        const std::wstring v = cmdline.toStdWString();
        // The size is in bytes and includes the closing null: 10 characters give 22 bytes.
        r = RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE *>(v.c_str()),
                           DWORD((v.size() + 1) * sizeof(wchar_t)));
    } else {
        r = RegDeleteValueW(key, name.c_str());
        if (r == ERROR_FILE_NOT_FOUND)
            r = ERROR_SUCCESS;
    }
    RegCloseKey(key);
    return r == ERROR_SUCCESS;
}

#else

namespace {

QString autostart_dir()
{
    // A relative path is treated like an unset variable, so the folder never depends on the
    // working directory.
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/autostart");
}

// One argument of an Exec line: quoted when it holds anything the launcher would split or
// expand; "%" is doubled in any case, as it introduces field codes.
QString exec_quote(QString arg)
{
    arg.replace(QLatin1Char('%'), QStringLiteral("%%"));
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    // An empty argument needs quotes, or it would vanish from the line.
    bool quote = arg.isEmpty();
    for (QChar c : arg)
        if (reserved.contains(c))
            quote = true;
    if (!quote)
        return arg;
    QString out;
    for (QChar c : arg) {
        // Inside the quotes these four take a backslash: a$b becomes "a\$b", and autorun_set later
        // doubles that backslash in the file.
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        out += c;
    }
    return QLatin1Char('"') + out + QLatin1Char('"');
}

} // namespace

QString autorun_entry(const QString &title)
{
    // "/opt/wh/bin/wordharvest" gives "opt-wh-bin-wordharvest.desktop".
    QString name;
    for (QChar c : title)
        name += (c.isLetterOrNumber() || c == QLatin1Char('.') || c == QLatin1Char('_')) ? c : QLatin1Char('-');
    // Drops the dashes that leading slashes turned into. No slash survives the loop above, so the
    // file stays directly in the autostart folder.
    while (name.startsWith(QLatin1Char('-')))
        name.remove(0, 1);
    if (name.isEmpty())
        name = QStringLiteral("wordharvest");
    return autostart_dir() + QLatin1Char('/') + name + QStringLiteral(".desktop");
}

bool autorun_set(const QString &title, const QString &cmdline, bool on, bool once)
{
    const QString file = autorun_entry(title);
    if (!on)
        return !QFileInfo::exists(file) || QFile::remove(file);
    if (!QDir().mkpath(autostart_dir()))
        return false;
    QString exec = exec_quote(cmdline);
    // sh takes the word after the script as $0, which exec then runs in place of the shell. The
    // entry's path stands in single quotes there, so a quote within it is written as '\''.
    if (once) {
        // No single-start list here: the entry removes itself before the program starts.
        exec = QStringLiteral("sh -c ") + exec_quote(QStringLiteral("rm -f '") + QString(file).replace(QLatin1Char('\''), QStringLiteral("'\\''"))
                                                     + QStringLiteral("'; exec \"$0\""))
               + QLatin1Char(' ') + exec;
    }
    QSaveFile f(file);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    // The file's own escape rule (a backslash written twice) comes on top of the quoting rule.
    QByteArray out = "[Desktop Entry]\nType=Application\nName=" + QFileInfo(title).completeBaseName().toUtf8()
                     + "\nExec=" + QString(exec).replace(QLatin1Char('\\'), QStringLiteral("\\\\")).toUtf8() + "\nX-GNOME-Autostart-enabled=true\nTerminal=false\n";
    f.write(out);
    // An earlier write error makes commit fail too, and the previous entry then stays as it was.
    return f.commit();
}

#endif
