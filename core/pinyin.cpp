#include "core/pinyin.h"
#include <QStringEncoder>

namespace {
#include "core/pinyin_table.inc"
} // namespace

QString topinyin(const QString &text)
{
    QString result;
    result.reserve(text.size() * 3);
    QStringEncoder gbk("GBK", QStringConverter::Flag::Stateless);
    for (const QChar c : text) {
        // Lone code units: a surrogate half is not in GBK and is copied as it is.
        const QByteArray code = c.isSurrogate() ? QByteArray() : gbk.encode(QStringView(&c, 1));
        const auto lead = code.size() == 2 ? uchar(code[0]) : 0;
        const auto trail = code.size() == 2 ? uchar(code[1]) : 0;
        // Full-width digits, letters, punctuation and Greek letters stay as they are.
        if (lead < 0x81 || lead == 0xFF || trail < 0x40 || trail == 0xFF || lead == 0xA2 || lead == 0xA3 || lead == 0xA6) {
            result += c;
            continue;
        }
        const unsigned short n = pinyin_index[(lead - 0x81) * 191 + (trail - 0x40)];
        if (n > 0 && n < 406 && pinyin_syllables[n])
            result += QLatin1String(pinyin_syllables[n]);
        else
            result += c;
    }
    return result;
}
