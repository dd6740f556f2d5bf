#pragma once
#include <QString>

// Decoding of the character references and Unicode escapes found in pages.

// "%u" (any case) becomes "\u", then unicode_unescape, then entity_decode; a blank text is
// returned unchanged.
QString escape_decode(const QString &text);
// Every "\uXXXX" (four hexadecimal digits, any case) becomes its character.
QString unicode_unescape(const QString &text);
// Hexadecimal references "&#xHH;" to "&#xHHHH;", then decimal references "&#D;" (one to six
// digits), then the named references of HTML 4.01, each step working on the result of the
// one before.  Values above U+FFFF become surrogate pairs; values in the surrogate range or
// beyond U+10FFFF become U+FFFD.
QString entity_decode(const QString &text);
// The 252 named references of HTML 4.01 replaced, "&amp;" first (so "&amp;lt;" ends as "<");
// "&nbsp;" gives a plain space.
void entity_named(QString &text);
