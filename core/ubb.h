#pragma once
#include <QString>

// HTML to UBB, the markup of forum-style sites: [b], [url=...], [font=...], [table=...],
// [img]...[/img], [quote], [list] and the like.  A fixed pipeline of case-insensitive
// replacements followed by walks over the b, strong, i, em, u, strike, a, font, blockquote,
// div, p and span elements (nested ones included); every other tag is dropped and the
// common entities are decoded.  A text of two characters or less, or one without "<", comes
// back unchanged.  There is no way back from UBB to HTML.
QString html_toubb(const QString &html);
