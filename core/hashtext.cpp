#include "core/hashtext.h"
#include <QByteArray>

qint32 hash131(const unsigned char *bytes, qsizetype count)
{
    quint32 h = 0;
    for (qsizetype i = 0; i < count; ++i)
        h = h * 131u + bytes[i];
    return qint32(h);
}

qint32 hashtext(const QString &text)
{
    quint32 h = 0;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        h = h * 131u + (u & 0xFFu);
        h = h * 131u + (u >> 8);
    }
    return qint32(h);
}

QString base64_encode(const QString &text)
{
    const QByteArray b64 = text.toUtf8().toBase64();
    QString r;
    r.reserve(b64.size() + b64.size() / 38 + 2);
    for (qsizetype i = 0; i < b64.size(); i += 76) {
        if (i > 0)
            r.append(QLatin1String("\r\n"));
        r.append(QLatin1String(b64.mid(i, 76)));
    }
    return r;
}

QString base64_decode(const QString &text)
{
    QByteArray raw = text.toLatin1();
    raw.replace('\r', QByteArray()).replace('\n', QByteArray());
    return QString::fromUtf8(QByteArray::fromBase64(raw));
}
