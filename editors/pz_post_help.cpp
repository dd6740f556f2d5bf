// The publishing rule editor's help panels: a small button beside a field shows what it does
// in the shared help window.
#include "editors/help.h"
#include "editors/pz_post.h"
#include <QStringList>

namespace {
// Bodies: lines by \n, a blank line between paragraphs.
const QList<HelpPanel> kHelps = {
    {"Help_URLchk", "帮助：发布配置-检查网址",
     "检查网址是网站接口中用于查重的地址。\n"
     "可以为空，为空时不查重；使用模拟发布时一般为空。\n"
     "检查网址中必须含有文章标题标记<%title%>。\n"
     "以POST方式提交，网址中可以带参数。\n\n"
     "网站已有该文章时接口返回“[yes]”，否则返回“[no]”。"},
    {"Help_URLpost", "帮助：发布设置-发布网址",
     "必填项，以POST方式提交。\n"
     "使用接口发布时网址中不带参数，参数由数据项和参数列表提供；使用模拟发布时网址中可以带参数。\n\n"
     "发布成功时返回“[ok]”（模拟发布时为“模拟发布”页中的发布成功特征代码）。\n"
     "启用回复时，发布成功的返回信息格式为："
     "“[reply]文章主题ID参数名=文章ID;其他参数名1=参数值1;其他参数名2=参数值2[/reply]”"},
    {"Help_URLfile", "帮助：发布配置-文件设置",
     "文件设置作用于采集规则中启用下载时所下载的文件。\n"
     "文件显示路径：完整网址或相对路径，不含文件名。\n"
     "文件子目录：由时间标记和数据项标记组成，建在文件显示路径和FTP上传路径之下。\n"
     "FTP文件上传路径：相对于FTP根目录，一般以“/”开头。"},
    {"Help_isloginpost", "帮助：发布配置-模拟发布",
     "模拟发布以登录用户的身份，通过网站本身的网页表单发布文章：\n"
     "1.不需要接口文件；\n"
     "2.不进行查重；\n"
     "3.须把表单的全部字段设为发布参数；\n"
     "4.不使用用户、密码参数和帐号密码队列；\n"
     "5.尽量不使用文件下载和FTP上传；\n"
     "6.不能更换帐号；\n"
     "7.受网站发帖限制（如发帖间隔）的约束。"},
    {"Help_userlist", "帮助：发布配置-帐号密码队列",
     "一行一个帐号，格式为：用户名=密码\n"
     "发布时从中随机选取一个帐号。\n\n"
     "勾选“发布和回复使用相同账号”时，文章及其回复使用同一个帐号。"},
    {"Help_postokcode", "帮助：发布配置-发布成功特征码",
     "模拟发布时，在网站的返回信息中查找此特征代码，找到即为发布成功；为空时返回信息为空即为成功。\n"
     "使用接口发布时，为空表示不使用特征代码；填写时在返回信息中查找此代码。"},
    {"Help_postreferer", "帮助：发布配置-来源网址",
     "发布时提交的来源网址（Referer），只用于模拟发布。\n"
     "为空时使用发布网址。\n"
     "可填完整网址，或相对于发布网址的相对网址。"},
    {"Help_reply", "帮助：发布设置-回复",
     "回复关联参数名：回复内容所对应的参数名；为空时使用正文参数，回复从正文的第二个匹配开始。\n"
     "回复提交到回复网址，带有发布参数以及发布返回信息中回复块所给的参数。\n"
     "回复成功时返回“[ok]”或“1”。\n\n"
     "模拟发布时不能回复。"},
    {"Help_items", "帮助：发布设置-发布项",
     "标题、正文和文章网址的发布参数名分别对应数据项“标题”、“正文”、“文章网址”。\n"
     "用户、密码和文件列表的发布参数名不对应数据项。"},
    {"Help_paralist", "帮助：发布配置-参数取值",
     "附加的发布参数，取值可为固定值或模板。\n"
     "数据项标记：<[数据项名称]>\n"
     "随机标记：<%r=取值范围%>，例如：\n"
     "<%r=1-99%>\n"
     "<%r=a-z%>\n"
     "<%r=abc,9527,中国%>\n"
     "<%r=1-99,a-z,A-Z,中国%>\n\n"
     "编辑后请按“保存”。"},
    {"Help_transmod", "帮助：发布配置-翻译对象参数表",
     "参数翻译在发布前进行，数据项翻译在数据项处理时进行。\n"
     "一行一个名称，前后不能有空格。\n"
     "建议使用数据项翻译。"},
};
} // namespace

QToolButton *TFrm_pz_post::helpbutton(const QString &name, QWidget *parent)
{
    return newhelpbutton(name, parent, [this](const QString &which) { showHelp(which); });
}

void TFrm_pz_post::showHelp(const QString &which)
{
    showhelppanel(kHelps, which, this);
}
