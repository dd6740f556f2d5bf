#include "core/inifile.h"
#include "core/charset.h"
#include <QFile>
#include <QSaveFile>

IniFile::IniFile(const QString &path) : m_path(path) { load(); }

void IniFile::load()
{
    QFile f(m_path);
    if (!f.open(QIODevice::ReadOnly))
        return;
    QByteArray data = f.readAll();
    // The file is written in UTF-8; one kept by an older program (or edited by hand) is in the
    // ANSI code page.  Read as UTF-8 it would come back with replacement characters, and the
    // next write of any key would store them over the user's values for good.  A file that is
    // neither is read as UTF-8, as far as it goes.  One saved as "Unicode" by a Windows editor
    // is UTF-16 with its byte-order mark: read as anything else it holds no line at all, and
    // the next write would leave only the key written.
    QString text;
    const int bom = bom_codepage(data);
    if (bom == 1200 || bom == 1201) {
        text = bytes_mbtext(data.mid(2), bom);
    } else {
        if (bom == 65001)
            data.remove(0, 3);
        if (!codepage_decode_strict(data, 65001, text) && !codepage_decode_strict(data, codepage_ansi(), text))
            text = bytes_mbtext(data, 65001);
    }
    Section *cur = nullptr;
    for (QString line : text.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const QString t = line.trimmed();
        if (t.isEmpty() || t.startsWith(QLatin1Char(';')))
            continue;
        if (t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']'))) {
            const QString name = t.mid(1, t.size() - 2).trimmed();
            int i = findSection(name);
            if (i < 0) {
                m_sections.append({name, {}});
                i = int(m_sections.size()) - 1;
            }
            cur = &m_sections[i];
            continue;
        }
        if (!cur)
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        const QString key = (eq < 0 ? line : line.left(eq)).trimmed();
        const QString value = eq < 0 ? QString() : line.mid(eq + 1);
        if (key.isEmpty())
            continue;
        const int k = findKey(*cur, key);
        if (k < 0)
            cur->entries.append({key, value});
    }
}

bool IniFile::save() const
{
    QString text;
    for (const Section &s : m_sections) {
        text += QLatin1Char('[') + s.name + QStringLiteral("]\r\n");
        for (const Entry &e : s.entries)
            text += e.key + QLatin1Char('=') + e.value + QStringLiteral("\r\n");
        text += QStringLiteral("\r\n");
    }
    QSaveFile f(m_path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    // The settings file is the owner's alone; the new file replaces the old one with these rights.
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    f.write(text.toUtf8());
    return f.commit();
}

int IniFile::findSection(const QString &section) const
{
    for (int i = 0; i < m_sections.size(); ++i)
        if (m_sections[i].name.compare(section, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int IniFile::findKey(const Section &s, const QString &key) const
{
    for (int i = 0; i < s.entries.size(); ++i)
        if (s.entries[i].key.compare(key, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QString IniFile::readString(const QString &section, const QString &key, const QString &def) const
{
    const int s = findSection(section);
    if (s < 0)
        return def;
    const int k = findKey(m_sections[s], key);
    return k < 0 ? def : m_sections[s].entries[k].value;
}

int IniFile::readInteger(const QString &section, const QString &key, int def) const
{
    const QString v = readString(section, key).trimmed();
    bool ok = false;
    int n = v.toInt(&ok);
    if (!ok && v.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        n = v.mid(2).toInt(&ok, 16);
    return ok ? n : def;
}

bool IniFile::readBool(const QString &section, const QString &key, bool def) const
{
    return readInteger(section, key, def ? 1 : 0) != 0;
}

bool IniFile::writeString(const QString &section, const QString &key, const QString &value)
{
    // A value cannot hold a line break in this format; keep it on one line.
    QString v = value;
    v.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    int s = findSection(section);
    if (s < 0) {
        m_sections.append({section, {}});
        s = int(m_sections.size()) - 1;
    }
    const int k = findKey(m_sections[s], key);
    if (k < 0)
        m_sections[s].entries.append({key, v});
    else
        m_sections[s].entries[k].value = v;
    return save();
}

bool IniFile::writeInteger(const QString &section, const QString &key, int value)
{
    return writeString(section, key, QString::number(value));
}

bool IniFile::writeBool(const QString &section, const QString &key, bool value)
{
    return writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool IniFile::deleteKey(const QString &section, const QString &key)
{
    const int s = findSection(section);
    if (s < 0)
        return true;
    const int k = findKey(m_sections[s], key);
    if (k < 0)
        return true;
    m_sections[s].entries.removeAt(k);
    return save();
}

bool IniFile::eraseSection(const QString &section)
{
    const int s = findSection(section);
    if (s < 0)
        return true;
    m_sections.removeAt(s);
    return save();
}

bool IniFile::sectionExists(const QString &section) const { return findSection(section) >= 0; }

bool IniFile::valueExists(const QString &section, const QString &key) const
{
    const int s = findSection(section);
    return s >= 0 && findKey(m_sections[s], key) >= 0;
}

QStringList IniFile::sections() const
{
    QStringList out;
    for (const Section &s : m_sections)
        out << s.name;
    return out;
}

QStringList IniFile::keys(const QString &section) const
{
    QStringList out;
    const int s = findSection(section);
    if (s >= 0)
        for (const Entry &e : m_sections[s].entries)
            out << e.key;
    return out;
}
