#pragma once
#include <QString>
#include <QStringList>

// Version texts such as "3.0.13": four dot-separated parts, compared as numbers.
QStringList ver_split(const QString &version);
// 1 when a is newer, -1 when older, 0 when equal.  When a part that is compared is not a
// whole number, the two texts are compared character by character instead.
int ver_compare(const QString &a, const QString &b);
