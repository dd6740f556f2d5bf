#pragma once
#include "core/article.h"

// Fills every publishing field's value from its template; it has no failure.
void makepostparas(TRDataFile &file);
// One post of the article; true on success.
bool postfile(TRDataFile &file);
// The post of the first content page and the replies; true on success.  onsite, when given, is
// set once the site has taken the first post, whatever becomes of the replies.
bool postreply(TRDataFile &file, bool *onsite = nullptr);
