#pragma once
// The article table of a program that has run for a long time: rows processed and published
// entries of twenty plans from firstplan on, so a list run's duplicate tests and inserts meet
// indexes of that size.
#include "core/hashtext.h"
#include "core/sqldb.h"
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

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
