#pragma once
#include "core/logsink.h"
#include "core/records.h"
#include <QString>

class JsonValue;
class QWidget;
class TCjEditor;

// One run of a step test on the rule being edited.  The list tests read the editor record,
// the tests on a supplied page the fields as they stand on screen.
class RuleTestRun {
public:
    explicit RuleTestRun(TCjEditor *editor) : ed(editor) {}

    // The list test up to the step (2..4 main list, 5..7 multi-level list page `selected`).
    void teststep(int step, int selected);

    void nextpagefx_test();
    void nextpageurl_test();
    void subpageurl_test();
    void subpage2url_test();
    void subpageRange_test() { QString s; F_subpageRange(s); }
    void subpagefx_test() { QStringList l; F_subpagefx(l); }
    void subpage2fx_test() { QString v; F_subpage2fx(v); }
    void dataitem_test();
    void cleanup_test();

private:
    struct Upper {
        QString litpic, para1, para2, para3;
    };

    TCjEditor *ed;
    TRDataCj &cj();

    // Log lines.
    static void line(const QString &text, TColor colour = logcolor::black);
    static void dash();
    static void closing();

    // Screen fields: the named control when the window has one, else the column of the row.
    QWidget *control(const QString &name) const;
    QString text(const QString &name, const QString &column = QString()) const;
    bool checked(const QString &name) const;
    int number(const QString &name) const;
    bool combochoice(const QString &name, QString &choice) const;

    QString F_listurl();
    void F_listhtml(const QString &url, const QString &referer, QString &html, bool show);
    bool F_listRange(const QString &html, QString &area);
    bool F_listfx(const QString &area, const QString &listurl, QList<Upper> &data, QString &composed);
    void F_fileurl(const QString &composed);
    bool F_MlistRecursive(const JsonValue &pages, const QList<Upper> &upper, const QString &referer,
                          const QString &url, int step, int level, int selected);

    bool F_nextpagefx(QString &page, QList<QPair<QString, QString>> &pairs);
    bool F_subpageRange(QString &area);
    bool F_subpagefx(QStringList &links);
    bool F_subpage2fx(QString &value);
    // The page source (modes 1 and 3) or URL (mode 2) asked of the user; false when none.
    bool askinput(const QString &caption, int mode, const QString &emptymsg, QString &input);
};

