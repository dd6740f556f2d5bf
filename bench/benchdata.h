#pragma once
// Data the benchmarks share: the rewrite's table and article, and a long-used article table.
#include "core/hashtext.h"
#include "core/sqldb.h"
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

// A CJK character drawn from the 3,000 most common code points of the block.
inline QChar cjk(QRandomGenerator &r) { return QChar(char16_t(0x4e00 + r.bounded(3000))); }

// A table of two-character words with one to three alternatives, and an article of
// paragraphs of CJK text, both drawn from the same 3,000 characters.
inline QString synonym_table(QRandomGenerator &r, int lines)
{
    QString table;
    for (int i = 0; i < lines; ++i) {
        table += QString(cjk(r)) + cjk(r);
        const int alts = 1 + int(r.bounded(3));
        for (int a = 0; a < alts; ++a)
            table += QStringLiteral("=") + cjk(r) + cjk(r);
        table += QStringLiteral("\r\n");
    }
    return table;
}

inline QString synonym_text(QRandomGenerator &r, qsizetype chars)
{
    QString text;
    text.reserve(chars + 80);
    while (text.size() < chars) {
        text += QStringLiteral("<p>");
        for (int i = 0; i < 60; ++i)
            text += cjk(r);
        text += QStringLiteral("</p>\r\n");
    }
    return text;
}

// The article table of a program that has run for a long time: rows processed and published
// entries of twenty plans from firstplan on, so a list run's duplicate tests and inserts meet
// indexes of that size.
inline bool fill_list_rows(QSqlDatabase d, qint64 rows, int firstplan)
{
    d.transaction();
    QSqlQuery q(d);
    q.prepare(QStringLiteral("insert into list(planid,cid,title,hashtitle,link,hashlink,actionflag,postflag) "
                             "values(:p,1,:t,:ht,:l,:hl,1,1)"));
    for (qint64 i = 0; i < rows; ++i) {
        const QString link = QStringLiteral("http://old.example/%1/a%2.html").arg(i % 97).arg(i);
        const QString title = QStringLiteral("旧文章 %1").arg(i);
        q.bindValue(QStringLiteral(":p"), firstplan + i % 20);
        q.bindValue(QStringLiteral(":t"), title);
        q.bindValue(QStringLiteral(":ht"), hashtext(title));
        q.bindValue(QStringLiteral(":l"), link);
        q.bindValue(QStringLiteral(":hl"), hashtext(link));
        if (!q.exec()) {
            d.rollback();
            return false;
        }
    }
    return d.commit() && sql::exec(d, QStringLiteral("analyze"));
}
