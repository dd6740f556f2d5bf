#include "core/hashtext.h"
#include <QStringDecoder>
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
    // The same sum as hash131 over the little-endian bytes, regrouped: in wrapping 32-bit
    // arithmetic h*131^8 + (terms of four code units) equals eight single steps, and the four
    // terms do not wait on each other.
    constexpr quint32 p1 = 131u, p2 = p1 * p1, p3 = p2 * p1, p4 = p3 * p1, p5 = p4 * p1, p6 = p5 * p1,
                      p7 = p6 * p1, p8 = p7 * p1;
    const char16_t *d = reinterpret_cast<const char16_t *>(text.utf16());
    const qsizetype n = text.size();
    quint32 h = 0;
    qsizetype i = 0;
    for (; i + 4 <= n; i += 4) {
        const quint32 a = d[i], b = d[i + 1], c = d[i + 2], e = d[i + 3];
        h = h * p8 + (a & 0xFFu) * p7 + (a >> 8) * p6 + (b & 0xFFu) * p5 + (b >> 8) * p4 + (c & 0xFFu) * p3 +
            (c >> 8) * p2 + (e & 0xFFu) * p1 + (e >> 8);
    }
    for (; i < n; ++i) {
        const quint32 u = d[i];
        h = h * p2 + (u & 0xFFu) * p1 + (u >> 8);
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
    // A leading U+FEFF of the text is kept (the plain conversion would drop it as a byte-order mark).
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    return utf8.decode(QByteArray::fromBase64(raw));
}
