// Charset detection and decoding of raw bytes: headers, meta tags, byte-order marks, and the
// code pages of the table.
#include "core/charset.h"
#include "fuzzinput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const int pages[] = {0, 936, 950, 65001, 1200, 1201, 1252, 20936, 54936, 51949, 932, 949, 1361, 10008, 20127, 37};
    const FuzzInput in(data, size);
    const QByteArray body = in.rest();
    const int page = pages[in.selector() % 16];
    // A page with a header block before it, as the fetch routines hand it over.
    const QByteArray headers = in.bytes(0);
    const QByteArray rest = in.count() > 1 ? in.rest().mid(headers.size() + 1) : QByteArray();

    (void)bytes_totext(body, QString(), page);
    (void)bytes_totext(rest, QString::fromLatin1(headers), page);
    (void)bytes_mbtext(body, page);
    (void)ansi_mbtext(body, page);
    FUZZ_CHECK(bytes_toansi(body).size() == body.size());
    (void)charset_codepage(QString::fromLatin1(headers));
    const int bom = bom_codepage(body);
    FUZZ_CHECK(bom == 0 || bom == 65001 || bom == 1200 || bom == 1201);
    QString strict;
    if (codepage_decode_strict(body, page, strict)) {
        // What decodes strictly encodes back to text that decodes to the same characters.
        bool ok = false;
        const QByteArray again = codepage_encode(strict, page, &ok);
        QString back;
        if (ok && codepage_decode_strict(again, page, back) && page != 0 && page != 1200 && page != 1201)
            FUZZ_CHECK(back == strict);
    }
    (void)codepage_known(page);
    (void)codepage_effective(page);
    const QString text = QString::fromUtf8(body);
    bool ok = false;
    const QByteArray utf8 = codepage_encode(text, 65001, &ok);
    FUZZ_CHECK(ok && utf8 == text.toUtf8());
    return 0;
}
