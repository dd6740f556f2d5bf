#pragma once
#include "core/article.h"

// Downloads every file an article references, renames and re-references them, watermarks images.
// False when a download failed without the plan's forcepost, or the folder cannot be made.
bool downfiles(TRDataFile &file, TRDataPlan &plan);
