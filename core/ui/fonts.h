#pragma once
#include <QString>
#include <QStringList>

// The families of a display font: the chosen family first, then the CJK fonts found on most
// systems, so Chinese captions still show where the chosen family (by default "宋体") is missing.
QStringList display_families(const QString &family);
