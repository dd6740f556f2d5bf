#pragma once
#include <QObject>
#include <QSqlDatabase>
#include <QString>

class QSqlQueryModel;

// The data module: one connection per database file and the article query of the
// current plan.  Created before the launcher's checks, freed last.
class TDM : public QObject {
    Q_OBJECT
public:
    explicit TDM(QObject *parent = nullptr);
    ~TDM() override;

    static TDM *instance();
    static QString base_connection() { return QStringLiteral("FConnbase"); }
    static QString data_connection() { return QStringLiteral("FconnData"); }

    QSqlDatabase FConnbase() const;
    QSqlDatabase FconnData() const;

    // The article query of the current plan, shown by the main window's grid and the
    // article lists (DSwork binds to it).
    QSqlQueryModel *FQwork = nullptr;

private:
    static TDM *s_instance;
};

extern TDM *DM;

bool db_openbase();
bool db_opendata();
