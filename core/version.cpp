/*
 * Versions are split into exactly four parts and compared from the left; the first differing pair
 * decides.
 */
#include "core/version.h"
#include "core/text.h"

QStringList ver_split(const QString &version)
{
    QStringList parts;
    // The added dot closes the last part: "3.0" gives 3, 0, 0, 0; a fifth part is dropped.
    const QString text = version + QLatin1Char('.');
    qsizetype start = 0;
    for (int i = 0; i < 4; ++i) {
        const qsizetype dot = text.indexOf(QLatin1Char('.'), start);
        if (dot < 0) {
            parts << QStringLiteral("0");
            continue;
        }
        parts << text.mid(start, dot - start);
        start = dot + 1;
    }
    return parts;
}

int ver_compare(const QString &a, const QString &b)
{
    const QStringList pa = ver_split(a), pb = ver_split(b);
    for (int i = 0; i < 4; ++i) {
        qint64 x = 0, y = 0;
        if (!whole_number(pa[i], x, true) || !whole_number(pb[i], y, true)) {
            const int c = QString::compare(a, b, Qt::CaseSensitive);
            return c < 0 ? -1 : (c > 0 ? 1 : 0);
        }
        // Later parts stay unread, so "2.x" against "1.0" gives 1.
        if (x != y)
            return x > y ? 1 : -1;
    }
    return 0;
}
