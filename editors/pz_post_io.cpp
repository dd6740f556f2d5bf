// The rule text window as the publishing rule editor uses it: a rule's text and the parameter
// value text shown for export.
#include "editors/pz_post.h"
#include "editors/win_io.h"

bool open_ruletextwindow(QWidget *owner, int mode, QString &text)
{
    switch (mode) {
    case 7:
    case 9:
        IO_export(owner, mode, text);
        return true;
    default:
        return false;
    }
}
