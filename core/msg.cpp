/*
 * Sends a message box to the installed sink, or, when nobody can answer or no sink is set, writes
 * its text to standard error and answers at once from the flags kept here.
 */
#include "core/msg.h"
#include <QGuiApplication>
#include <cstdio>

static MsgSink g_sink;
static bool g_unattendedyes = false;
static bool g_terminating = false;
static bool g_attended = false;

void msg_terminating() { g_terminating = true; }

void set_msg_attended(bool attended) { g_attended = attended; }

void set_unattended_answer(bool yes) { g_unattendedyes = yes; }

void set_msgsink(MsgSink sink) { g_sink = std::move(sink); }

bool msg_unattended()
{
    if (g_terminating)
        return true;
    const QString p = QGuiApplication::platformName();
    return p.isEmpty() || p == QLatin1String("offscreen") || p == QLatin1String("minimal");
}

bool msgbox(const QString &text, const QString &caption, MsgKind kind)
{
    // Termination is tested on its own because g_attended cancels the platform check but must not
    // bring boxes back during shutdown.
    if (g_terminating || (msg_unattended() && !g_attended) || !g_sink) {
        std::fprintf(stderr, "%s\n", text.toUtf8().constData());
        std::fflush(stderr);
        return (kind != MsgKind::Question && kind != MsgKind::Confirm) || g_unattendedyes;
    }
    return g_sink(text, caption, kind);
}
