#pragma once
#include <QString>
#include <QStringList>

// The settings file "Wordharvest.ini": sections of key=value lines, names without regard
// to case, UTF-8 text with CR LF line ends.  Made for each use; never throws; a write
// goes to disk at once, as the program may be killed at any moment.
class IniFile {
public:
    explicit IniFile(const QString &path);

    QString readString(const QString &section, const QString &key, const QString &def = QString()) const;
    int readInteger(const QString &section, const QString &key, int def = 0) const;
    bool readBool(const QString &section, const QString &key, bool def = false) const;
    bool writeString(const QString &section, const QString &key, const QString &value);
    bool writeInteger(const QString &section, const QString &key, int value);
    bool writeBool(const QString &section, const QString &key, bool value);
    bool deleteKey(const QString &section, const QString &key);
    bool eraseSection(const QString &section);
    bool sectionExists(const QString &section) const;
    bool valueExists(const QString &section, const QString &key) const;
    QStringList sections() const;
    QStringList keys(const QString &section) const;

    QString path() const { return m_path; }

private:
    struct Entry { QString key, value; };
    struct Section { QString name; QList<Entry> entries; };
    void load();
    bool save() const;
    int findSection(const QString &section) const;
    int findKey(const Section &s, const QString &key) const;

    QString m_path;
    QList<Section> m_sections;
};
