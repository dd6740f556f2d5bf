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

// The plan log takes the buffers at the end of each list run and article; lines added while no
// run takes them (an automatic mode that passes over every plan, for days) would pile up without
// end.  Past the limit the oldest lines go, down to half of it and whole lines at a time, so that
// a burst of lines does not move the buffer for each one.
static void keep_bounded(QString &buffer)
{
    constexpr qsizetype kMax = 16 * 1024 * 1024;
    if (buffer.size() <= kMax)
        return;
    qsizetype cut = buffer.indexOf(QLatin1Char('\n'), buffer.size() - kMax / 2);
    // A last line longer than what is kept stays whole.
    if (cut < 0 || cut + 1 >= buffer.size())
        cut = buffer.lastIndexOf(QLatin1Char('\n'), buffer.size() - 3);
    buffer.remove(0, cut + 1);
}

void addlog(LogView view, const QString &text, TColor colour)
{
    const QString line = text + QStringLiteral("\r\n");
    switch (view) {
    case LogView::Info:
        loginfo += line;
        keep_bounded(loginfo);
        if (colour == logcolor::purple)
            warnseen = true;
        else if (colour == logcolor::red)
            errseen = true;
        break;
    case LogView::codeview_post:
        logpost += line;
        keep_bounded(logpost);
        break;
    case LogView::codeview_result:
        logresult += line;
        keep_bounded(logresult);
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
