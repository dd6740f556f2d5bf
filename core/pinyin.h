#pragma once
#include <QString>

// Chinese to pinyin: every Chinese character with a known reading becomes its syllable,
// without tone, separator or capital ("中国" gives "zhongguo", "绿" gives "lv"); every other
// character is copied unchanged.  One reading per character.
QString topinyin(const QString &text);
