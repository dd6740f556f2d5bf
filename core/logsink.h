#pragma once
#include <QColor>
#include <QString>

// The work log as core code sees it.  addlog is the one way to report: it keeps the
// plan-log buffers and the warning/error marks here and hands the line to whatever
// shows it (the main window installs a sink; without one the line only reaches the
// buffers).
enum class LogView { Info, codeview, codeview_fx, codeview_post, codeview_result };

// Colours are written blue first (0x00BBGGRR), as the stored rules and the log code use them.
using TColor = quint32;
namespace logcolor {
constexpr TColor black = 0;
constexpr TColor maroon = 0x000080;
constexpr TColor green = 0x008000;
constexpr TColor teal = 0x808000;
constexpr TColor blue = 0xFF0000;
constexpr TColor purple = 0x800080;
constexpr TColor red = 0x0000FF;
}
// Converts a blue-first colour into a QColor.
QColor wincolor(TColor c);

// Seventy-one "=" signs followed by CR LF: the separator line, written in green.
QString log_separator();

class LogSink {
public:
    virtual ~LogSink() = default;
    virtual void append(LogView view, const QString &text, TColor colour) = 0;
    virtual void blankline(LogView view) = 0;
    virtual void clearviews() = 0;
};

void set_logsink(LogSink *sink);
LogSink *logsink();

void addlog(LogView view, const QString &text, TColor colour = logcolor::black);
// A line in the Info view.
void info(const QString &text, TColor colour = logcolor::black);
void addblankline(LogView view);
// Empties the source, analysis and sent-code views at the start of a list run or an article.
void clearview();

// Lines of Info, codeview_post and codeview_result since the plan log last took them,
// each followed by CR LF; the marks say a purple or red line went to Info.
extern QString loginfo;
extern QString logpost;
extern QString logresult;
extern bool warnseen;
extern bool errseen;
