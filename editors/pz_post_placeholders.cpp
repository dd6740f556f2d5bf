// Stand-ins for the windows that the publishing rule editor opens and that are made
// elsewhere (the field editor and the rule text window).  Each answers
// "nothing came back" until the real window takes its place.
#include "editors/pz_post.h"

bool open_posteditor(QWidget *owner, QString &text)
{
    Q_UNUSED(owner);
    Q_UNUSED(text);
    return false;
}

bool open_ruletextwindow(QWidget *owner, int mode, QString &text, QTreeWidget *tree)
{
    Q_UNUSED(owner);
    Q_UNUSED(mode);
    Q_UNUSED(text);
    Q_UNUSED(tree);
    return false;
}
