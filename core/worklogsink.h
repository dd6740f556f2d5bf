#pragma once
#include <QString>
#include <functional>

// The work log as core code sees it.  The main window installs the sink that writes into its
// five views; without a sink the lines are dropped (tests install their own).
// Views by their component names; colours in the Windows byte order (blue in the high byte).
namespace logview {
inline const QString Info = QStringLiteral("Info");
inline const QString codeview = QStringLiteral("codeview");
inline const QString codeview_fx = QStringLiteral("codeview_fx");
inline const QString codeview_post = QStringLiteral("codeview_post");
inline const QString codeview_result = QStringLiteral("codeview_result");
} // namespace logview

namespace logcolor {
constexpr unsigned black = 0;
constexpr unsigned maroon = 0x000080;
constexpr unsigned green = 0x008000;
constexpr unsigned teal = 0x808000;
constexpr unsigned blue = 0xFF0000;
constexpr unsigned purple = 0x800080;
constexpr unsigned red = 0x0000FF;
} // namespace logcolor

using LogSink = std::function<void(const QString &view, const QString &text, unsigned colour)>;
void set_logsink(LogSink sink);

// Appends one line to a view of the work log.
void addlog(const QString &view, const QString &text, unsigned colour);
