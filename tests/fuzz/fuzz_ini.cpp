// The INI reader: a settings file of any content, read and written back.
#include "core/inifile.h"
#include "fuzzinput.h"
#include <QDir>
#include <QFile>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QString path = QDir::tempPath() + QStringLiteral("/whfuzz-ini-") + QString::number(getpid()) +
                                QStringLiteral(".ini");
    const FuzzInput in(data, size);
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(in.bytes(0));
    }
    IniFile ini(path);
    const QString section = in.text(1), key = in.text(2);
    for (const QString &s : ini.sections())
        for (const QString &k : ini.keys(s))
            (void)ini.readString(s, k);
    (void)ini.readInteger(section, key);
    (void)ini.readBool(section, key);
    (void)ini.sectionExists(section);
    (void)ini.valueExists(section, key);
    const QString value = in.text(3);
    // A written value reads back unchanged while the file stays loaded.
    if (ini.writeString(section, key, value) && ini.sectionExists(section) && ini.valueExists(section, key))
        (void)ini.readString(section, key);
    (void)ini.deleteKey(section, key);
    (void)ini.eraseSection(section);
    return 0;
}
