#pragma once
#include <QString>

// The hash that marks collected articles, and Base64 of UTF-8 text.

// h := h * 131 + byte for every byte, in wrapping 32-bit arithmetic, starting at 0.
qint32 hash131(const unsigned char *bytes, qsizetype count);
// hash131 over the UTF-16 code units of the text, low byte first.
qint32 hashtext(const QString &text);
// The UTF-8 bytes in Base64, in lines of 76 characters separated by CR LF (none at the end).
QString base64_encode(const QString &text);
// CR and LF removed, the rest decoded from Base64 and read as UTF-8.  Characters outside the
// Base64 alphabet are skipped.
QString base64_decode(const QString &text);
