#pragma once
#include <QString>
#include <functional>

// The one message-box routine.  The window layer installs the real box; core code and
// tests reach the user only through here.  On Qt's offscreen platform the text also goes
// to standard error and the box does not wait, so the real program can be driven by tests.
// Question is answered Yes or No, Confirm OK or Cancel.
enum class MsgKind { Information, Warning, Error, Question, Confirm };

// Answers true for OK/Yes.
bool msgbox(const QString &text, const QString &caption = QString(), MsgKind kind = MsgKind::Information);

using MsgSink = std::function<bool(const QString &text, const QString &caption, MsgKind kind)>;
void set_msgsink(MsgSink sink);
// True when the program runs where nobody can click (offscreen platform), and from a
// termination request on.
bool msg_unattended();
// A termination request is being carried out: from now on no box waits for a user (each
// takes the answer it gets where nobody can click and its text goes to standard error), so
// a program asked to end ends promptly, also when a window's check refuses to close.
void msg_terminating();
// Tests that watch which boxes would reach a user: the sink is asked as on a display.
void set_msg_attended(bool attended);
// The answer that questions get where nobody can click: No unless set (tests of the Yes path).
void set_unattended_answer(bool yes);
