/*
 * Log lines go straight to one process-wide sink, which a later set_logsink replaces.
 */
#include "core/worklogsink.h"

static LogSink g_logsink;

void set_logsink(LogSink sink) { g_logsink = std::move(sink); }

void addlog(const QString &view, const QString &text, unsigned colour)
{
    if (g_logsink)
        g_logsink(view, text, colour);
}
