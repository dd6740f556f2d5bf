#include "engine/work.h"

// Placeholder until article processing is built.
bool TFrm_work::workfile(const QString &) { return false; }
