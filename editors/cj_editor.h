#pragma once
#include "core/records.h"
#include <QString>
#include <QVariant>

class QWidget;

// What the collection rule editor offers to the parts that live in their own files (the
// cleanup-group tab, the step tests and their windows): the current rule row, the editor
// record and the working multi-level list pages.  The window implements it.
class TCjEditor {
public:
    virtual ~TCjEditor() = default;
    // A rule is shown (the rule data set is open and on a row).
    virtual bool current() const = 0;
    // A column of the current row, as shown (pending edits included).
    virtual QVariant value(const QString &column) const = 0;
    // Changes a column of the current row; post() writes what is pending.
    virtual void setValue(const QString &column, const QVariant &value) = 0;
    virtual bool post() = 0;
    // The editor record: the current rule as cjrule_load reads it (reload() posts first).
    virtual TRDataCj &record() = 0;
    virtual void reload() = 0;
    // The working multi-level list pages text (a JSON array), changes not yet stored included.
    virtual QString mlistpages() const = 0;
    // The editor window (owner of dialogs).
    virtual QWidget *window() = 0;
    // Enables 应用 after a change made by a part.
    virtual void changed() = 0;
};
