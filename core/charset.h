#pragma once
#include <QByteArray>
#include <QString>

// Charset detection and code-page conversion.  Code pages are Windows code page numbers
// (65001 UTF-8, 1200/1201 UTF-16 LE/BE, 936 GBK ...); 0 means none is set.  Conversions go
// through Qt's converters (ICU); a code page that they cannot open is treated as the system's
// ANSI code page instead of failing.

// The code page of a charset name ("utf-8", "gbk", "big5" ...), compared in lower case;
// 0 for an empty or unlisted name.
int charset_codepage(const QString &name);
// 65001, 1200 or 1201 when the bytes begin with that byte-order mark, else 0.
int bom_codepage(const QByteArray &bytes);
bool bytes_startwith(const QByteArray &bytes, const QByteArray &prefix);
// Both arrays hold at least count bytes and their first count bytes are equal.
bool bytes_equal(const QByteArray &a, const QByteArray &b, qsizetype count);

// Decodes a fetched page or a local file.  headers: the raw response headers (empty for
// files); codepage: the rule's code page, 0 to detect it from the byte-order mark, the
// Content-Type header, a meta tag or an XML declaration, in that order.  A strict decoding
// that fails is followed by a lenient one and then by the ANSI code page.  A code page that the
// converters do not know is read in the ANSI code page, and the work log says so.
QString bytes_totext(const QByteArray &bytes, const QString &headers, int codepage);
// Lenient conversion: invalid sequences become replacement characters.  Empty input gives an
// empty text.
QString bytes_mbtext(const QByteArray &bytes, int codepage);
// The same for a single-byte string (each byte one character of an ANSI text).
QString ansi_mbtext(const QByteArray &ansitext, int codepage);
// The bytes unchanged as a single-byte string.
QByteArray bytes_toansi(const QByteArray &bytes);

// The system's ANSI code page (936).
int codepage_ansi();
// Whether the converters know the code page.
bool codepage_known(int codepage);
// The code page that conversions really use: 0 and unknown code pages become ANSI.
int codepage_effective(int codepage);
// The text's bytes in the code page; characters it cannot hold become "?" (or the converter's
// substitute), and ok, when given, says whether every character came through.
QByteArray codepage_encode(const QString &text, int codepage, bool *ok = nullptr);
// Strict decoding: false (and an empty text) when the bytes are not valid in the code page.
// A byte-order mark is kept as the first character.
bool codepage_decode_strict(const QByteArray &bytes, int codepage, QString &text);
