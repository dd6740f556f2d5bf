/*
 * Lists font families by preference, so later ones only fill gaps.
 */
#include "core/ui/fonts.h"

QStringList display_families(const QString &family)
{
    return {family, QStringLiteral("Noto Sans CJK SC"), QStringLiteral("WenQuanYi Zen Hei")};
}
