#include "engine/work/publish.h"

// Placeholders until publishing is built.
void makepostparas(TRDataFile &) {}
bool postfile(TRDataFile &) { return true; }
bool postreply(TRDataFile &) { return true; }
