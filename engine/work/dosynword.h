#pragma once
#include <QString>

class Tsynthread;

// The rewrite worker of the running program, made on first use and shut down when the
// application ends.
Tsynthread *synworker();
