#pragma once
#include "core/article.h"

// Fills every publishing field's value from its template; it has no failure.
void makepostparas(TRDataFile &file);
// One post of the article; true on success.
bool postfile(TRDataFile &file);
// The post of the first content page and the replies; true on success.
bool postreply(TRDataFile &file);
