#pragma once
#include <QString>
#include <QStringList>

// Command lines in the Windows convention, shared by the program and its restart program:
// an argument with blanks or quotes is written inside double quotes, a quote inside a
// quoted argument is doubled, and "" alone stands for an empty argument.  Backslashes have
// no special meaning here.

// text inside double quotes, with every inner double quote doubled.
inline QString cmdline_quote(const QString &text)
{
    QString s = text;
    s.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + s + QLatin1Char('"');
}

// Splits a command line into its arguments (the inverse of joining cmdline_quote'd
// arguments with blanks).
inline QStringList cmdline_split(const QString &line)
{
    QStringList args;
    QString cur;
    bool inarg = false;
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (c == QLatin1Char('"')) {
            inarg = true;
            if (quoted && i + 1 < line.size() && line.at(i + 1) == QLatin1Char('"')) {
                cur += c;
                ++i;
            } else {
                quoted = !quoted;
            }
        } else if (!quoted && (c == QLatin1Char(' ') || c == QLatin1Char('\t'))) {
            if (inarg)
                args << cur;
            cur.clear();
            inarg = false;
        } else {
            cur += c;
            inarg = true;
        }
    }
    if (inarg)
        args << cur;
    return args;
}
