/*
 * Turns the parameters of an article into form posts, sends them and judges the site's answer.
 * makepostparas comes first, as it fills the values that build_lines reads. postfile sends a
 * single post. postreply sends the article with its first content page and then, if the answer
 * holds a "[reply]" block, the remaining pages one by one to the reply address. Both build their
 * encoded list with build_lines and make the first request with send_checked. They work on
 * file.datapost itself, so changes to its cookies and account list outlast the call, and a failure
 * during a stop sets stopflag.
 */
#include "engine/work/publish.h"
#include "core/checks.h"
#include "core/cleanuptags.h"
#include "core/logsink.h"
#include "core/planlog.h"
#include "core/net/trust.h"
#include "core/net/fetch.h"
#include "core/random.h"
#include "core/regex.h"
#include "core/runstate.h"
#include "core/settings.h"
#include "core/tags.h"
#include "core/text.h"
#include "core/url.h"
#include <QCoreApplication>
#include "core/translate.h"
#include "core/ubb.h"

namespace {


// One line of the parameter list: name and value, form-encoded once the list is built.
struct TPostLine {
    QString name;
    QString value;
    bool bare = false; // a parameter of the site's without "=", sent as it came
};
using TPostLines = QList<TPostLine>;

// Names and values must already be encoded, since nothing is escaped here.
QString post_data(const TPostLines &lines)
{
    QStringList parts;
    for (const TPostLine &l : lines)
        parts << (l.bare ? l.name : l.name + QLatin1Char('=') + l.value);
    return parts.join(QLatin1Char('&'));
}

// Replaces the value of the first line with this name, or appends a line when there is none. The
// list holds encoded names once build_lines is done, so the name passed in must be encoded the
// same way or a second line is added.
void line_set(TPostLines &lines, const QString &name, const QString &value)
{
    for (TPostLine &l : lines) {
        if (l.name == name) {
            l.value = value;
            return;
        }
    }
    lines.append({name, value});
}

QString html_toubb_value(const QString &value)
{
    return html_toubb(value).trimmed();
}

// False when the translation failed (logged by the translator): the post fails, and nothing
// untranslated is sent.
bool translate_value(const TRDataFile &file, QString &value)
{
    return trans_post(file.datapost, file.datacj.accessdelay, value);
}

// The list must begin and end with a comma: ",title,body," holds "title" but not "tit", because
// the name is looked for with its commas.
bool idlist_has(const QString &list, const QString &name)
{
    return posci(QLatin1Char(',') + name + QLatin1Char(','), list) > 0;
}

// A template filled for one article.  The template's own time and random tags are expanded
// first and its leftover tags removed; only then are the data items put in, so collected text
// that looks like a tag is sent as it stands.
QString template_fill(const TRDataFile &file, const QString &templ)
{
    // Expansion happens before the template is cut at its data tags, so time and random tags
    // inside collected values are not expanded.
    const QString t = tag_random(tag_time(templ, clock_now()));
    static const QRegularExpression datatag(QStringLiteral("<\\[([\\s\\S]*?)\\]>"));
    // Leftover tags are removed from the template's own pieces of text alone. With the item title
    // holding "A<%b%>", the template "Hi <[title]><%x%>" gives "Hi A<%b%>".
    auto literal = [](const QString &s) {
        return reg_replace(s, QStringLiteral("<%[\\s\\S]*?%>"), QString(), false);
    };
    QString out;
    qsizetype pos = 0;
    for (auto it = datatag.globalMatch(t); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += literal(t.mid(pos, m.capturedStart() - pos));
        const QString name = m.captured(1);
        // The first item with the title wins, whatever its case. A tag that names no item leaves
        // nothing in the text.
        for (const TRParaItem &item : file.userparas) {
            if (item.title.compare(name, Qt::CaseInsensitive) == 0) {
                out += item.value;
                break;
            }
        }
        pos = m.capturedEnd();
    }
    // The text after the last data tag, or the whole template when it has none.
    out += literal(t.mid(pos));
    return out;
}

// File sends the parameters as one post; Reply sets the further content pages aside to be sent as
// replies.
enum class PostKind { File, Reply };

// The length rule of one parameter; false (with its messages) when the value fails it.
bool length_rule(const TRDataPost &p, const QString &name, QString &value)
{
    // Only the title and the content have a length range; other parameters pass unchecked.
    int lo, hi;
    if (name == p.ptitle) {
        lo = p.Len_t_s;
        hi = p.Len_t_l;
    } else if (name == p.pcontent) {
        lo = p.Len_c_s;
        hi = p.Len_c_l;
    } else {
        return true;
    }
    // The minimum is measured without surrounding blanks, so padding cannot satisfy it, while the
    // maximum below counts the whole value.
    const qsizetype len = char_count(trimwide(value));
    bool ok;
    // With a range of 5 to 10, a value of 12 characters is cut to its first 10 when iscut is set
    // and refused when it is not. A value of 4 is refused either way.
    if (p.iscut) {
        ok = len >= lo;
        if (ok)
            value = char_left(value, hi);
    } else {
        ok = len >= lo && char_count(value) <= hi;
    }
    if (ok)
        return true;
    // A blank value gets its own message, since it points to a data item that found nothing and
    // not to a wrong range.
    if (!is_blank(value)) {
        addlog(LogView::Info,
               QStringLiteral("错误：") + name
                   + (p.iscut ? QStringLiteral("的字数小于发布设置") : QStringLiteral("的字数大于或小于发布设置")),
               logcolor::red);
        addlog(LogView::Info, QStringLiteral("提示：1.请检查发布规则-基本设置中的") + name + QStringLiteral("字数范围设置"),
               logcolor::green);
        addlog(LogView::Info,
               QStringLiteral("提示：2.请参考信息栏-分析数据窗内容检查采集配置-数据项设置中参数") + name
                   + QStringLiteral("所对应数据项的采集规则或关联整理组"),
               logcolor::green);
    } else {
        addlog(LogView::Info, QStringLiteral("错误：") + name + QStringLiteral("无内容"), logcolor::red);
        addlog(LogView::Info,
               QStringLiteral("提示：请检查并修改采集配置-数据项设置中参数") + name
                   + QStringLiteral("所对应数据项的采集规则或关联整理组"),
               logcolor::green);
    }
    return false;
}

// The parameter list of the post, encoded.  For replies the content pages after the first
// come back in replypages.  False on a failed length rule.
bool build_lines(TRDataFile &file, PostKind kind, TPostLines &encoded, QString &accountline, QStringList &replypages)
{
    TRDataPost &p = file.datapost;
    planlog_secrets(p);
    addlog(LogView::Info, QStringLiteral("执行：文章发布开始"));
    TPostLines lines;
    accountline.clear();
    // An account is sent when both parameter names and the account list are set; otherwise the
    // user gets a warning if postaccount_warning has one.
    if (!p.puser.isEmpty() && !p.ppsw.isEmpty() && !p.userlist.isEmpty()) {
        const QStringList accounts = nonblank_lines(p.userlist, false);
        if (!accounts.isEmpty()) {
            // One account is drawn at random. The whole line goes back to the caller, so that
            // postreply can take this account out of the list for the replies.
            accountline = accounts[rand_index(int(accounts.size()))];
            const QStringList parts = account_split(accountline);
            if (!parts.isEmpty())
                lines.append({p.puser, parts[0]});
            // The password line is added only for an account that splits into exactly two parts.
            if (parts.size() == 2)
                lines.append({p.ppsw, parts[1]});
        }
    } else if (const QString lost = postaccount_warning(p.puser, p.ppsw, p.userlist); !lost.isEmpty())
        addlog(LogView::Info, QStringLiteral("警告：") + lost, logcolor::red);
    if (!p.pfiles.isEmpty())
        lines.append({p.pfiles, file.upfiles});

    // A file post takes the parameters in order and as they are; its line breaks are dealt with in
    // the encoding loop.
    if (kind == PostKind::File) {
        for (const TRpostpara &f : file.postparas)
            lines.append({f.name, f.value});
    } else {
        // The content is held apart until the loop is over, because splitting it decides what
        // belongs to the article and what to the replies.
        QString content;
        bool havecontent = false;
        for (const TRpostpara &f : file.postparas) {
            QString v = f.value;
            if (!p.iscrlf)
                v.remove(kCrlf);
            if (f.name == p.pcontent) {
                if (p.iscrlf)
                    v.replace(kCrlf, kBr);
                // When the reply field is the content itself, its first page is the article and
                // the rest become replies: pages A, B and C send A now and leave B and C.
                // Otherwise the content goes out whole, and all pages of the separate reply field
                // become replies.
                if (p.replyfield == p.pcontent) {
                    QStringList parts = splitlist(v, kPageSep, true);
                    content = parts.isEmpty() ? QString() : parts.takeFirst();
                    replypages = parts;
                } else {
                    content = sep_strip(v);
                }
                // An empty line keeps the content's place among the parameters. Should the content
                // come up twice, the later value replaces the earlier one, and there is still one
                // line.
                if (!havecontent)
                    lines.append({p.pcontent, QString()});
                havecontent = true;
            } else if (f.name == p.replyfield) {
                if (p.iscrlf)
                    v.replace(kCrlf, kBr);
                // The reply field is not sent as a parameter of the article; its pages travel only
                // as replies.
                replypages = splitlist(v, kPageSep, true);
            } else {
                lines.append({f.name, v});
            }
        }
        // Undoes the change made before splitting. The reply pages still hold kBr and are turned
        // back in postreply.
        if (p.iscrlf)
            content.replace(kBr, kCrlf);
        // The reserved line gets its value here, or is dropped when the content is empty, so no
        // empty content parameter is sent.
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (lines[i].name == p.pcontent && havecontent) {
                if (content.isEmpty())
                    lines.removeAt(i);
                else
                    lines[i].value = content;
                break;
            }
        }
    }

    addlog(LogView::codeview_post, QStringLiteral(">>发布参数项："), logcolor::green);
    encoded.clear();
    // The order of the steps matters: translation, conversion to UBB and removal of line breaks
    // all change the length, so they come before the length rule. Encoding comes last, as it must
    // not be counted, shown in the log or converted again.
    for (TPostLine &l : lines) {
        if (l.name.isEmpty())
            continue;
        bool translated = true;
        // The title is passed over here even when TransParas lists it.
        if (!p.TransLang_s.isEmpty() && idlist_has(p.TransParas, l.name) && l.name != p.ptitle) {
            translated = translate_value(file, l.value);
            if (l.name == p.pcontent) {
                if (kind == PostKind::File)
                    addblankline(LogView::codeview_fx);
                addlog(LogView::codeview_fx, QStringLiteral(">>正文翻译结果："), logcolor::blue);
                addlog(LogView::codeview_fx, l.value);
                if (kind == PostKind::File)
                    addblankline(LogView::codeview_fx);
            }
        }
        if (p.isubb)
            l.value = html_toubb_value(l.value);
        if (!p.iscrlf)
            l.value.remove(kCrlf);
        // A value that fails ends the whole post before anything is sent, and iscut may shorten
        // the value in place.
        if (!length_rule(p, l.name, l.value))
            return false;
        // A failed translation (logged by the translator, the value left empty) fails the post
        // also where no length rule refused the empty value: nothing untranslated is sent.
        if (!translated)
            return false;
        // Separators are stripped after the length rule, so they still count towards the length.
        l.value = sep_strip(l.value);
        addlog(LogView::codeview_post, l.name + QLatin1Char('=') + l.value);
        // A character the code page cannot hold would reach the site as "?": the post fails.
        bool nameok = true, valueok = true;
        // The name is encoded as well, so later calls of line_set on this list need encoded names.
        const QString name = form_encode(l.name, p.codepage, &nameok);
        const QString value = form_encode(l.value, p.codepage, &valueok);
        if (!nameok || !valueok) {
            addlog(LogView::Info, kind == PostKind::File ? QStringLiteral("状态：发布参数编码转换失败")
                                                         : QStringLiteral("发布参数编码转换失败"));
            return false;
        }
        encoded.append({name, value});
    }
    addblankline(LogView::codeview_post);
    addlog(LogView::codeview_result, QStringLiteral(">>发布返回信息："), logcolor::green);
    // Unless isloginpost is set, the post carries no cookies, not even those left from an earlier
    // one.
    if (!p.isloginpost) {
        p.postcookies.clear();
        p.syncookies = false;
    }
    return true;
}

// Makes one request and returns whether it was answered at all. An error status still counts as
// answered here; a caller that cares passes statusout.
bool send(TRDataFile &file, PostKind kind, const QString &url, const TPostLines &lines, QString &answer,
          int *statusout = nullptr)
{
    TRDataPost &p = file.datapost;
    const bool filepost = kind == PostKind::File;
    int status = 0;
    answer.clear();
    const TrustScope trusted; // the site gets cookies and passwords: it keeps its first certificate
    // The compression and cache switches of the collection rule apply to file posts alone; replies
    // send both as false.
    const bool answered = url_post(status, answer, p.postcookies, false, rdatabase.proxyget, p.syncookies, false,
                                   p.codepage, filepost && file.datacj.Compresspage,
                                   filepost && file.datacj.cachecontrol, true, post_data(lines), p.postreferer, url);
    if (statusout)
        *statusout = status;
    return answered;
}

// Sends the post to the rule's address. When nothing came back it says why (unless the run was
// stopped) and lists what to check; otherwise the answer goes to the result view.  An error page
// of the web server (a status of 400 or above) is shown as well, but it is no answer of the
// site's program: the post did not get through, whatever the page says (an empty 500 page would
// otherwise pass for the empty answer of a simulated post).
bool send_checked(TRDataFile &file, PostKind kind, const TPostLines &lines, QString &answer, const QString &error,
                  bool timeouthint)
{
    int status = 0;
    const bool answered = send(file, kind, file.datapost.URLpost, lines, answer, &status);
    // The error page is logged before the failure is handled, so it can be read in the result view
    // even when the run is being stopped.
    if (answered && status >= 400)
        addlog(LogView::codeview_result, answer + kCrlf);
    if (!answered || status >= 400) {
        // During a stop the advice below would mislead, so the failure is passed on silently with
        // stopflag set.
        if (!workflag || stopflag) {
            stopflag = true;
            return false;
        }
        addlog(LogView::Info, error, logcolor::red);
        addlog(LogView::Info, QStringLiteral("提示：1.请确认发布接口文件已经正确上传"), logcolor::green);
        addlog(LogView::Info,
               QStringLiteral("提示：2.请确认网站程序版本与接口文件版本一致且网站程序未做其他修改，包括插件、补丁等"),
               logcolor::green);
        addlog(LogView::Info, QStringLiteral("提示：3.请确认发布规则-基本设置中的发布网址填写正确，能正常访问"),
               logcolor::green);
        if (timeouthint)
            addlog(LogView::Info, QStringLiteral("提示：4.请在系统-基本设置窗口设置适当的访问网络超时时间"),
                   logcolor::green);
        return false;
    }
    addlog(LogView::codeview_result, answer + kCrlf);
    return true;
}

} // namespace

// Prepares the values for posting and must run once for each article, before postfile or
// postreply. The separators stay in the item values, so a second run would insert the split code
// again.
void makepostparas(TRDataFile &file)
{
    for (TRParaItem &item : file.userparas) {
        // An item of addresses gets its split code behind every page separator, or a line break
        // when it has none: "a#-0-#b" with the code "|" becomes "a#-0-#|b".
        if (item.isurl && posci(kPageSep, item.value) > 0)
            item.value = replaceallci(item.value, kPageSep, kPageSep + (item.splitcode.isEmpty() ? kCrlf : item.splitcode));
    }
    // This loop follows the one above because template_fill reads the item values. A parameter
    // without a rule keeps the value it already has.
    for (TRpostpara &f : file.postparas) {
        if (!f.rule.isEmpty())
            f.value = template_fill(file, f.rule);
    }
}

bool postfile(TRDataFile &file)
{
    TRDataPost &p = file.datapost;
    TPostLines lines;
    QString account;
    QStringList pages;
    // account and pages are required by the signature but not used for a file post.
    if (!build_lines(file, PostKind::File, lines, account, pages))
        return false;
    QString answer;
    if (!send_checked(file, PostKind::File, lines, answer,
                      QStringLiteral("错误：未接收到有效返回信息，请检查网络连接"), true))
        return false;

    bool ok;
    // An interface answers with "1", "[ok]" or "[reply]", and any of these is a success. Failing
    // that, the rule's own success code decides, and without such a code the post has failed.
    if (!p.isloginpost) {
        ok = trimwide(answer) == QLatin1String("1") || posci(QStringLiteral("[ok]"), answer) > 0
             || posci(QStringLiteral("[reply]"), answer) > 0;
        if (!ok && p.postokcode.isEmpty()) {
            addlog(LogView::Info, QStringLiteral("错误：未返回标准成功代码，发布失败"), logcolor::red);
            addlog(LogView::Info, QStringLiteral("提示：请查看信息栏-返回信息窗内容获取更多信息"), logcolor::green);
            return false;
        }
        if (!ok) {
            // The success code is compared with its case, unlike the standard codes above.
            ok = answer.contains(p.postokcode);
            if (!ok) {
                addlog(LogView::Info, QStringLiteral("错误：返回代码未包含成功特征码，发布失败"), logcolor::red);
                addlog(LogView::Info, QStringLiteral("提示：1.请查看信息栏-返回信息窗内容获取更多信息"),
                       logcolor::green);
                addlog(LogView::Info, QStringLiteral("提示：2.请检查发布规则-模拟发布中的发布成功特征码设置"),
                       logcolor::green);
                return false;
            }
        }
    } else {
        // For a simulated post the standard codes do not count. The success code decides, and when
        // none is set just an entirely empty answer is a success.
        if (!p.postokcode.isEmpty()) {
            ok = answer.contains(p.postokcode);
            if (!ok)
                addlog(LogView::Info, QStringLiteral("错误：返回代码未包含成功特征码，发布失败"), logcolor::red);
        } else {
            ok = answer.isEmpty();
            if (!ok)
                addlog(LogView::Info, QStringLiteral("错误：返回代码非空值，与成功特征码不符，发布失败"), logcolor::red);
        }
        if (!ok) {
            addlog(LogView::Info, QStringLiteral("提示：1.如果是使用接口发布，请检查是否错误的开启了发布规则-模拟发布功能"),
                   logcolor::green);
            addlog(LogView::Info, QStringLiteral("提示：2.请对照信息栏-返回信息窗检查发布规则-模拟发布中的发布成功特征码设置"),
                   logcolor::green);
            return false;
        }
    }
    addlog(LogView::Info, QStringLiteral("状态：文章发布完成"));
    return true;
}

// The result alone does not tell whether the article was posted, because a reply may fail after
// it. onsite is set to true when the answer held "[reply]", so false together with onsite true
// means the article was accepted but the replies were not completed.
bool postreply(TRDataFile &file, bool *onsite)
{
    // Cleared first, so each early return leaves a defined value. It stays false on the "[ok]"
    // return too, where the result is already true.
    if (onsite)
        *onsite = false;
    TRDataPost &p = file.datapost;
    TPostLines lines;
    QString account;
    QStringList pages;
    if (!build_lines(file, PostKind::Reply, lines, account, pages))
        return false;
    QString answer;
    if (!send_checked(file, PostKind::Reply, lines, answer,
                      QStringLiteral("错误：发布过程出现异常，请检查网络连接"), false))
        return false;

    // "[ok]" closes the matter: further pages are not sent, even if there are some.
    if (posci(QStringLiteral("[ok]"), answer) > 0) {
        addlog(LogView::Info, QStringLiteral("状态：文章发布完成"));
        return true;
    }
    if (onsite)
        *onsite = posci(QStringLiteral("[reply]"), answer) > 0;
    if (posci(QStringLiteral("[reply]"), answer) == 0) {
        addlog(LogView::Info, QStringLiteral("错误：未返回标准回复代码，不能回复"), logcolor::red);
        addlog(LogView::Info, QStringLiteral("提示：请查看信息栏-返回信息窗中的返回代码，了解更多信息"), logcolor::green);
        return false;
    }
    // Without further pages the "[reply]" answer is a full success, and the block is not read.
    if (pages.isEmpty()) {
        addlog(LogView::Info, QStringLiteral("状态：本文无回复项"));
        return true;
    }
    // The text between "[reply]" and "[/reply]" is cut at semicolons: "[reply]tid=5;fid=2[/reply]"
    // gives "tid=5" and "fid=2".
    const QStringList params =
        splitlist(reg_first(QStringLiteral("\\[reply\\]([\\s\\S]*?)\\[\\/reply\\]"), answer, false),
                  QStringLiteral(";"), true);
    if (params.isEmpty()) {
        addlog(LogView::Info, QStringLiteral("提示：返回信息无回复指令，不执行回复"), logcolor::green);
        return false;
    }
    // The site's own parameters go back as it sent them.
    for (const QString &param : params) {
        // The cut is at the first "=", so "a=b=c" has the name "a" and the value "b=c".
        const qsizetype eq = param.indexOf(QLatin1Char('='));
        lines.append(eq < 0 ? TPostLine{param, QString(), true} : TPostLine{param.left(eq), param.mid(eq + 1)});
    }
    bool namesok = true, contentok = true;
    const QString replyno = form_encode(p.prlyno, p.codepage, &namesok);
    // The reply number starts as a placeholder, and line_set overwrites it for each page.
    lines.append({replyno, QStringLiteral("0")});
    // The list in file.datapost itself is shortened, together with the line break so that no blank
    // line remains. If this was the sole account, the list is now empty, the account choice below
    // is skipped and the replies keep the account of the first post.
    if (!account.isEmpty()) {
        // Replies are written by the other accounts.
        p.userlist = trimwide(reg_replace(p.userlist, reg_escape(account) + QStringLiteral("(\\r\\n|\\n|\\r)?"),
                                          QString(), false));
    }
    const QString contentname = form_encode(p.pcontent, p.codepage, &contentok);
    if (!namesok || !contentok) {
        addlog(LogView::Info, QStringLiteral("回复参数编码转换失败"));
        return false;
    }

    // Counts pages that still have text after conversion. It goes up before the length test, so a
    // page refused for its length uses up a number: if page 2 is too short, the next one is sent
    // as 3.
    int n = 0;
    for (QString page : pages) {
        QCoreApplication::processEvents();
        if (stopflag)
            return false;
        // The first of the conversions that the article went through in build_lines; the reply
        // pages were set aside there and have not passed them yet.
        page.replace(kBr, kCrlf);
        if (trimwide(page).isEmpty())
            continue;
        if (!p.TransLang_s.isEmpty() && idlist_has(p.TransParas, p.pcontent)) {
            const bool translated = translate_value(file, page);
            addlog(LogView::codeview_fx, QStringLiteral(">>正文回复翻译结果："), logcolor::blue);
            addlog(LogView::codeview_fx, page);
            if (!translated)
                return false;
        }
        if (p.isubb)
            page = html_toubb_value(page);
        // Tested a second time, as translation or conversion may have left nothing of the page.
        if (trimwide(page).isEmpty())
            continue;
        ++n;
        line_set(lines, replyno, QString::number(n));
        addlog(LogView::codeview_post, QStringLiteral(">>回复参数项："), logcolor::blue);
        addlog(LogView::codeview_post, p.prlyno + QLatin1Char('=') + QString::number(n));
        page = sep_strip(page);
        addlog(LogView::codeview_post, p.pcontent + QLatin1Char('=') + page);
        // The same limits as in length_rule, but a page that fails them is skipped and the next
        // one is tried, since the article is already on the site.
        const qsizetype len = char_count(trimwide(page));
        const QString what = QStringLiteral("状态：第") + QString::number(n) + QStringLiteral("次回复的正文");
        if (p.iscut) {
            if (len < p.Len_c_s) {
                addlog(LogView::Info, what + QStringLiteral("字数小于发布设置"), logcolor::green);
                addblankline(LogView::codeview_post);
                continue;
            }
            page = char_left(page, p.Len_c_l);
        } else if (len < p.Len_c_s || char_count(page) > p.Len_c_l) {
            addlog(LogView::Info, what + QStringLiteral("字数大于或小于发布设置"), logcolor::green);
            continue;
        }
        // Unless accountmod is set, each reply draws a new account. Otherwise the account of the
        // first post stays in the list.
        if (!p.accountmod && !p.puser.isEmpty() && !p.ppsw.isEmpty() && !p.userlist.isEmpty()) {
            const QStringList accounts = text_lines(p.userlist);
            QString line;
            // A list of one line is used as it is; from a longer one a random line that is not
            // blank is drawn.
            if (accounts.size() == 1) {
                line = accounts[0];
            } else if (accounts.size() > 1) {
                const QStringList usable = nonblank_lines(p.userlist, false);
                if (!usable.isEmpty())
                    line = usable[rand_index(int(usable.size()))];
            }
            const QStringList parts = account_split(line);
            // A line that does not split into name and password changes nothing, and the reply
            // goes out with the account already in the list.
            if (parts.size() == 2) {
                addlog(LogView::codeview_post, p.puser + QLatin1Char('=') + parts[0]);
                addlog(LogView::codeview_post, p.ppsw + QLatin1Char('=') + parts[1]);
                bool ok[4] = {true, true, true, true};
                const QString user = form_encode(p.puser, p.codepage, &ok[0]);
                const QString username = form_encode(parts[0], p.codepage, &ok[1]);
                const QString psw = form_encode(p.ppsw, p.codepage, &ok[2]);
                const QString password = form_encode(parts[1], p.codepage, &ok[3]);
                // All four texts are checked before either line is set, so a name is never paired
                // with another account's password.
                if (!ok[0] || !ok[1] || !ok[2] || !ok[3]) {
                    addlog(LogView::Info, QStringLiteral("发布参数编码转换失败"));
                    return false;
                }
                line_set(lines, user, username);
                line_set(lines, psw, password);
            }
        }
        bool pageok = true;
        const QString encodedpage = form_encode(page, p.codepage, &pageok);
        if (!pageok) {
            addlog(LogView::Info, QStringLiteral("回复参数编码转换失败"));
            return false;
        }
        // The list is used again for every reply. Number, account and content are overwritten,
        // while the other parameters of the first post and those of the site are sent again
        // unchanged.
        line_set(lines, contentname, encodedpage);
        for (const QString &param : params)
            addlog(LogView::codeview_post, param);
        addblankline(LogView::codeview_post);

        QString reply;
        // A reply that gets no answer ends the run of replies; those sent before it remain on the
        // site.
        if (!send(file, PostKind::Reply, p.URLreply, lines, reply)) {
            if (!workflag || stopflag) {
                stopflag = true;
                return false;
            }
            addlog(LogView::Info, QStringLiteral("错误：未接收到有效返回信息，请检查网络连接"), logcolor::red);
            addlog(LogView::Info, QStringLiteral("提示：1.请确认回复接口文件已经正确上传"), logcolor::green);
            addlog(LogView::Info,
                   QStringLiteral("提示：2.请确认网站程序版本与接口文件版本一致且网站程序未做其他修改，包括插件、补丁等"),
                   logcolor::green);
            addlog(LogView::Info, QStringLiteral("提示：3.请确认发布规则-基本设置中的回复网址填写正确，能正常访问"),
                   logcolor::green);
            addlog(LogView::Info, QStringLiteral("提示：4.请在系统-基本设置中设置适当的访问网络超时时间"),
                   logcolor::green);
            return false;
        }
        addlog(LogView::codeview_result, QStringLiteral(">>回复返回信息："), logcolor::green);
        addlog(LogView::codeview_result, reply);
        // A reply that is not confirmed brings a warning and no failure. The loop goes on to the
        // next page, and the function can still return true.
        if (trimwide(reply) != QLatin1String("1") && posci(QStringLiteral("[ok]"), reply) == 0
            && posci(QStringLiteral("[reply]"), reply) == 0) {
            // The success code is a second chance, and a match with it suppresses the warning.
            if (p.postokcode.isEmpty())
                addlog(LogView::Info, QStringLiteral("警告：未返回标准成功代码，回复失败"), logcolor::purple);
            else if (!reply.contains(p.postokcode))
                addlog(LogView::Info, QStringLiteral("警告：返回代码未包含成功特征码，回复失败"), logcolor::purple);
        }
    }
    addlog(LogView::Info, QStringLiteral("状态：文章发布完成"));
    return true;
}
