#include "core/logsink.h"

QString loginfo;
QString logpost;
QString logresult;
bool warnseen = false;
bool errseen = false;

static LogSink *g_sink = nullptr;

void set_logsink(LogSink *sink) { g_sink = sink; }
LogSink *logsink() { return g_sink; }

QColor wincolor(TColor c)
{
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

QString log_separator() { return QString(71, QLatin1Char('=')) + QStringLiteral("\r\n"); }

void info(const QString &text, TColor colour)
{
    addlog(LogView::Info, text, colour);
}

void addlog(LogView view, const QString &text, TColor colour)
{
    const QString line = text + QStringLiteral("\r\n");
    switch (view) {
    case LogView::Info:
        loginfo += line;
        if (colour == logcolor::purple)
            warnseen = true;
        else if (colour == logcolor::red)
            errseen = true;
        break;
    case LogView::codeview_post:
        logpost += line;
        break;
    case LogView::codeview_result:
        logresult += line;
        break;
    default:
        break;
    }
    if (g_sink)
        g_sink->append(view, text, colour);
}

void addblankline(LogView view)
{
    if (g_sink)
        g_sink->blankline(view);
}

void clearview()
{
    if (g_sink)
        g_sink->clearviews();
}
