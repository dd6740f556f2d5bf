#include "engine/work/download.h"

// Until downloads are built an article references nothing to fetch.
bool downfiles(TRDataFile &, TRDataPlan &) { return true; }
