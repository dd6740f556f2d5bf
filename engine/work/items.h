#pragma once
#include "core/article.h"

// The data items of an article: the title first (the duplicate check needs it), then the
// other items completed across the article's further pages.

// 0 the title is ready; 1 failure; 2 a sensitive word was found.
int worktitle(TRDataFile &file);
// Asks the target site whether it has the article already.  True when it may be published;
// false with file.errflag 1 (duplicate), 3 (translated title out of range) or 4 (no valid
// answer), or after a stop.  The publishing rule's stored cookies are used only by a
// simulated web publishing rule and are never emptied here.
bool chkrepeat(TRDataFile &file);
// 0 every item ready; 1 failure or stop; 2 the content lacks a keyword or holds a sensitive word.
int workparas(TRDataFile &file);
// A value trimmed as its item asks: each of its pages (parts between "#-0-#") trimmed of
// spaces, including the ideographic one, and empty pages dropped.
QString value_trimpages(const QString &value);
