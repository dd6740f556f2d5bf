#pragma once
#include <QString>
#include <QStringList>

// Plans and the three kinds of rule, loaded from their rows of the configuration
// database.  The work never reads those rows directly: a loader trims, normalises,
// applies defaults, reads the JSON columns (or the older column forms when a JSON
// column holds no object) and reports a missing or unreadable row in `have` and
// `errmsg`.  The records are plain values owned by the caller.

// A collection rule (table rule_c).
struct TRDataCj {
    bool have = false;
    QString errmsg;
    int id = 0;
    QString name;
    QString Urllist;        // list URLs, one a line, with step counters
    QString RLlist;         // cuts the list area out of a list page
    QString RLlisttitle;    // list analysis rule
    QString Urlfile;        // article URL composition
    QString spfrompage;     // name of the collection page level that carries the paging
    int subpagemax = 0;     // most pages of the collecting paging mode
    int subpageflag = 0;    // paging mode: 0 none, 1 collected page links, 2 pages built by logic
    QString subpageRL2;
    QString subpageurl2;
    QString RLpage;
    QString RLpageurl;
    QString URLpage;
    QString subpagestart;
    QString subpageend;
    int subpagestep = 0;
    QString subpagecode;
    QString subpageendcode;
    int spcodevalid = 0;    // 1: pages holding subpagecode are valid, 0: invalid
    int spendcodevalid = 0; // 1: a page holding subpageendcode is the last
    int len_t = 0;          // shortest list title accepted
    int lentl = 0;          // longest list title accepted
    QString urlattr;        // HTML attribute names whose values are URLs, as alternatives "a|b"
    QString ljxzlw;         // exceptions to the URL correction, one a line
    bool down = false;      // download files by type
    QString URLlogin;
    QString lgcookies;
    QString filetype;       // extensions of files to download, one a line
    QString filedownurl;    // dynamic download signs, one a line
    QString filedownsign;   // attribute names carrying file URLs, escaped, as alternatives
    QString userparaname;   // names of the user data items, one a line
    QString userpararule;   // section list: extraction rule of each data item
    QString userparaflag;   // section list: item flag list of each data item
    QString useragents;     // user-agent lines of this rule
    int sort = 0;           // 0 bottom up, 1 top down, 2 shuffled
    bool getall = false;
    int getnum = 0;
    QString pagesname;      // collection page levels, one a line, first level first
    QString pagesitem;      // section lists by level name
    QString pagesrule;
    QString pagesurl;
    QString zhengliname;    // cleanup groups, one a line
    QString zhengliitem;    // section list of the cleanup group bodies
    bool Compresspage = false;
    int charset = 0;        // 0 detect, 1 user defined, else a code page number
    QString usercodepage;
    int codepage = 0;       // effective code page
    int accessdelay = 0;
    bool isurlencode = false;
    bool cachecontrol = false;
    bool usegetpost = false;
    QString testurl;
    bool usessl = false;
    bool listnorefer = false;
    bool syncookies = false;
    bool containheader = false;
    QString mlistpages;     // multi-level list pages, the text of a JSON array
    bool ismlist = false;
    QString configs;
};

// A middle rule (table rule_key).
struct TRDataKey {
    bool have = false;
    QString errmsg;
    int id = 0;
    QString name;
    QString key_title;
    QString key_content;
    QString mg_title;
    QString mg_content;
    QString synword;        // synonym table, or the lines drawn for this article
    int usenum = 0;         // 0 all synonym lines, N lines drawn at random
    int psortlevel = 0;     // paragraph shuffle strength 0..10
    QString wordsplit;      // word separator of the synonym table
    bool imgmark = false;
    QString imgmarkfilename;
    int imgwz = 0;          // watermark position 1..9
    int imgalpha = 0;       // watermark opacity 0..255
    float logow = 0;
    float logoh = 0;
    bool imgwzrandom = false;
    QString configs;
};

// A publishing rule (table rule_post).
struct TRDataPost {
    bool have = false;
    QString errmsg;
    int id = 0;
    QString name;
    QString URLchk;
    QString URLpost;
    QString URLreply;
    QString replyfield;
    bool isreply = false;
    int Len_t_s = 0;
    int Len_t_l = 0;
    int Len_c_s = 0;
    int Len_c_l = 0;
    bool iscut = false;
    QString ptitle;
    QString pcontent;
    QString puser;
    QString ppsw;
    QString pfiles;
    QString psurl;
    QString prlyno;
    QString userlist;       // lines "user=password"
    bool accountmod = false;
    QString paralist;
    QString paralistvalue;  // section list: value template of each publishing field
    bool FTP = false;
    QString FTPserver;
    int FTPport = 0;
    QString FTPuser;
    QString FTPpsw;
    int FTPpasv = 0;        // 0 PORT, 1 PASV, 2 automatic
    int ftpproxytype = 0;   // 0 none, 1 USER@HOST, 2 SITE, 3 OPEN, 5 transparent
    QString ftpproxyurl;
    int ftpproxyport = 0;
    QString ftpproxyuser;
    QString ftpproxypwd;
    QString filesubpath;
    bool useftps = false;
    bool usesftp = false;
    int charsetcp = 0;      // like TRDataCj::charset, without detection
    QString usercodepage;
    int codepage = 0;
    QString TransLang;
    QString TransLang_s;
    QString TransLang_d;
    QString TransItems;     // id list ",a,b," of the data items to translate
    QString TransParas;     // id list of the publishing fields to translate
    int transmod = 0;
    QString pathfile;
    QString Urlfile;
    bool isloginpost = false;
    QString postcookies;
    QString postokcode;
    QString postaddurl;
    QString postreferer;
    bool isubb = false;
    bool iscrlf = false;
    int ftpdelay = 0;
    bool syncookies = false;
    QString configs;
};

// A plan (table plan).
struct TRDataPlan {
    bool have = false;
    QString errmsg;
    int id = 0;
    QString name;
    int rulecj = 0;
    int rulemg = 0;
    int rulepost = 0;
    bool deldownfile = false;
    bool forcepost = false;
    bool delerrfile = false;
    bool selfchk = false;
    int chkmode = 0;        // duplicate test: 0 link, 1 title, 2 both, 3 none
    QString prename;
    QString filepath;
    QString filesubpath;
    bool postsort = false;
    int plandelaymin = 0;
    int plandelaymax = 0;
    bool istime = false;
    QString autotime;
    int dayaction = 0;
    int postnum = 0;
    bool keepfilename = false;
    int samefile = 0;       // 1 skip, 2 overwrite, 0 rename
    bool log_use = false;
    int log_type = 0;
    QString log_path;
    int log_maxsize = 0;
    int log_cycle = 0;
    bool log_datainfo = false;
    bool log_datapost = false;
    bool log_dataresult = false;
    QString log_currfile;
    bool nosaveclist = false;
    QString configs;
};

// The templates the editors write when a JSON column holds no object yet.
inline const QString kCjConfigsTemplate =
    QStringLiteral("{\"syncookies\":\"\",\"containheader\":\"\",\"mlistpages\":\"\",\"useragents\":\"\"}");
inline const QString kKeyConfigsTemplate = QStringLiteral("{\"imgwzrandom\":\"\"}");
inline const QString kPostConfigsTemplate =
    QStringLiteral("{\"filesubpath\":\"\",\"syncookies\":\"\",\"useftps\":\"\",\"usesftp\":\"\"}");
inline const QString kPlanLogsTemplate = QStringLiteral(
    "{\"use\":\"\",\"currfilename\":\"\",\"type\":\"\",\"path\":\"\",\"maxsize\":\"\",\"cycle\":\"\","
    "\"data_info\":\"\",\"data_post\":\"\",\"data_result\":\"\"}");
inline const QString kPlanConfigsTemplate =
    QStringLiteral("{\"filesubpath\":\"\",\"nosaveclist\":\"\",\"plandelaymax\":\"0\"}");

// The loaders fill the record from the row whose id is the decimal id text, on the
// configuration connection.  They never throw; have/errmsg tell the outcome.
void cjrule_load(TRDataCj &rule, const QString &id);
void keyrule_load(TRDataKey &rule, const QString &id);
void postrule_load(TRDataPost &rule, const QString &id);
void plan_load(TRDataPlan &plan, const QString &id);

// The lines of a multi-line column: parted at CR LF, LF or CR; a final line break
// makes no empty last line.
QStringList text_lines(const QString &text);
// Its lines that are not blank, each trimmed (trim32) when trimmed is set, else as they stand
// (account lines keep their spaces).
QStringList nonblank_lines(const QString &text, bool trimmed);
// The effective code page of a charset choice: 1 means the user-defined number
// (0 when it is empty or no number), any other value stands for itself.
int codepage_of(int charset, const QString &usercodepage);
// The sub-folder templates of the older integer columns (ymdir of plans uses
// backslashes, ymupdir of publishing rules slashes).
QString legacy_subpath(int kind, bool backslashes);
