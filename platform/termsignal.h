#pragma once
#include <functional>

// Calls the handler on the GUI thread when the process is asked to end (SIGTERM,
// SIGINT, SIGHUP on Unix), so the program closes as through its close button.
void on_termination(std::function<void()> handler);
