#include "engine/work.h"

// Placeholder until list collection is built.
void TFrm_work::workcjlist() {}
