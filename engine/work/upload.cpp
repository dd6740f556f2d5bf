#include "engine/work.h"

// Placeholder until uploads are built: nothing to send.
bool TFrm_work::upload(TRDataFile &, TRDataPlan &) { return true; }
