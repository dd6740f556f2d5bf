// The rule text window as the publishing rule editor uses it: a rule's text and the parameter
// value text shown for export, a rule imported into the selected group, parameter values
// imported for the grid.
#include "editors/pz_post.h"
#include "editors/win_io.h"

bool open_ruletextwindow(QWidget *owner, int mode, QString &text, QTreeWidget *tree)
{
    switch (mode) {
    case 7:
    case 9:
        IO_export(owner, mode, text);
        return true;
    case 8:
        return IO_importrule(owner, tree, QStringLiteral("post"));
    case 10: {
        QList<QPair<QString, QString>> rows;
        if (!IO_importparams(owner, rows))
            return false;
        text = paramvalues_totext(rows);
        return true;
    }
    default:
        return false;
    }
}
