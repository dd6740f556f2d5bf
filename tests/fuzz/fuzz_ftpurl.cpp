// File-server addresses and remote paths: the ftp:// address of a download split into its
// parts, and the request addresses and folder commands the clients make of a remote path
// (a rule's upload folder, a file name from a page).
#include "core/net/jclftp.h"
#include "fuzzinput.h"

namespace {

class Ftp : public TJclftp {
public:
    using TFileClient::openPath;
    using TJclftp::deleteCommand;
    using TJclftp::mkdirCommand;
    using TJclftp::pathUrl;
};

class Sftp : public TJclsftp {
public:
    using TJclsftp::deleteCommand;
    using TJclsftp::mkdirCommand;
    using TJclsftp::pathUrl;
};

bool has_control(const QString &s)
{
    for (const QChar c : s)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return true;
    return false;
}

// The path an SFTP quote command names, read as libcurl reads the argument of "mkdir" and "rm":
// in double quotes, a backslash escapes a quote or a backslash and nothing else.  Empty when
// the argument is malformed.
QByteArray sftp_argument(const QByteArray &command)
{
    const qsizetype sp = command.indexOf(' ');
    if (sp < 0 || sp + 1 >= command.size() || command.at(sp + 1) != '"')
        return {};
    QByteArray out;
    for (qsizetype i = sp + 2; i < command.size(); ++i) {
        char c = command.at(i);
        if (c == '"')
            return i + 1 == command.size() ? out : QByteArray();
        if (c == '\\') {
            if (++i >= command.size())
                return {};
            c = command.at(i);
            if (c != '"' && c != '\\' && c != '\'')
                return {};
        }
        out += c;
    }
    return {};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const FuzzInput in(data, size);
    const QString url = in.text(0), path = in.text(1);

    QString scheme, host, file, folder, password, user, port;
    ftpurl_split(url, scheme, host, file, folder, password, user, port);
    FUZZ_CHECK(host == host.toLower());
    FUZZ_CHECK(!host.contains(QLatin1Char('/')) && !host.contains(QLatin1Char(':')));
    FUZZ_CHECK(!file.contains(QLatin1Char('/')));
    FUZZ_CHECK(!folder.isEmpty() && !folder.contains(QLatin1String("//")));

    // Every request address stays one address: printable ASCII, no blank, nothing that ends it.
    const QString abspath = Ftp::openPath(path);
    FUZZ_CHECK(abspath.startsWith(QLatin1Char('/')));
    Ftp ftp;
    ftp.Server = host;
    const QByteArray address = ftp.pathUrl(abspath);
    for (const char c : address)
        FUZZ_CHECK(uchar(c) > 0x20 && uchar(c) < 0x7f && c != '#' && c != '?');
    Sftp sftp;
    sftp.Server = host;
    for (const char c : sftp.pathUrl(abspath))
        FUZZ_CHECK(uchar(c) > 0x20 && uchar(c) < 0x7f && c != '#' && c != '?');

    // A folder command names exactly the folder asked for (the clients send none for a path
    // with control characters).
    if (!has_control(abspath)) {
        FUZZ_CHECK(ftp.mkdirCommand(abspath) == "MKD " + abspath.toUtf8());
        FUZZ_CHECK(sftp_argument(sftp.mkdirCommand(abspath)) == abspath.toUtf8());
        FUZZ_CHECK(sftp_argument(sftp.deleteCommand(abspath)) == abspath.toUtf8());
    }
    return 0;
}
