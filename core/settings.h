#pragma once
#include <QString>
#include <QVariant>

// The global settings, one row of table `base`, with the defaults a NULL column takes.
struct TRDATABASE {
    bool have = false;
    QString errmsg;
    QString lockpwd;
    QString Trojancode;
    QString userAgent;
    int delaytime = 30;
    int trymax = 2;
    int isproxy = 0;
    QString proxyURL;
    int proxyport = 0;
    QString proxyuser;
    QString proxypwd;
    bool proxyget = false;
    QString recplansel;
    QString autoplan = QStringLiteral(",");
    bool isloginrun = false;
    bool ismini = false;
    bool isauto = false;
    bool autoupdate = false;
    QString allautoplan = QStringLiteral(",");
    int reccj = 0;
    int recmg = 0;
    int recpost = 0;
    int recplan = 0;
    int readtimeout = 60;
    QString transruleyd;
    bool istrimrule = false;
    QString acceptlan;
};

// Run-time configuration: lock state, settings file, articles published in this plan run.
struct TRdataconfig {
    bool islock = false;
    QString inipathname;
    int postsucceed = 0;
};

extern TRDATABASE rdatabase;
extern TRdataconfig rdataconfig;

// The reply-cutting rule of translation service B when none is stored.
inline const QString kTransRuleYdDefault = QStringLiteral("errorCode=<%var%>result=<%content%>");

void base_load();
void config_init();

// Converters of the data layer: NULL gives the default; Booleans accept numbers and
// the texts "true"/"false" (stored values come from several writers).
int var_int(const QVariant &v, int def = 0);
bool var_bool(const QVariant &v, bool def = false);
QString var_text(const QVariant &v);
