// The middle rule editor's help panels: a small button beside a field shows what it does in
// the shared help window.
#include "editors/help.h"
#include "editors/pz_mg.h"

// Supplies the question mark help of the middle rule editor. A button made here carries a panel
// name, and a click hands that name to showHelp, which looks it up among fixed title and text
// pairs and has the shared help code show the match with this window as parent. The name given to
// the button must therefore equal one of the names in the table. The click handler holds a pointer
// to the window, so the button must not outlive it.
QToolButton *TFrm_pz_mg::helpbutton(const QString &name, QWidget *parent)
{
    return newhelpbutton(name, parent, [this](const QString &which) { showHelp(which); });
}

void TFrm_pz_mg::showHelp(const QString &which)
{
    // Built on the first call and then shared by later calls and windows, so the entries must not
    // depend on a particular window.
    static const QList<HelpPanel> panels = {
        {QStringLiteral("Image2"), QStringLiteral("帮助：中间配置-关键词"),
         QStringLiteral("设置关键词后，只采集标题或正文中含有关键词的文章。\n"
                        "标题关键词对照文章标题，正文关键词对照文章正文。\n"
                        "关键词中不能使用标记符号。\n"
                        "一行一个关键词。")},
        {QStringLiteral("Image1"), QStringLiteral("帮助：中间配置-敏感词"),
         QStringLiteral("标题中含有敏感词的文章不采集；\n"
                        "正文中含有敏感词的文章不发布。\n"
                        "敏感词中不能使用标记符号。\n"
                        "一行一个敏感词。")},
        {QStringLiteral("Image3"), QStringLiteral("帮助：中间配置-词条使用数"),
         QStringLiteral("每次替换时从替换词表中随机选取的词条数量。\n"
                        "为0时使用整个词表。")},
        {QStringLiteral("Image4"), QStringLiteral("帮助：中间配置-替换词表"),
         QStringLiteral("用替换词表替换数据项中的词语。\n"
                        "词间分隔符默认为“=”，可改为1到5个字符的其他文字；为空时即为“=”。"
                        "改用其他分隔符后，“=”不再起分隔作用。\n\n"
                        "词条格式：\n"
                        "单一替换：旧词=新词\n"
                        "多项替换：旧词=新词1=新词2…=新词N，从新词中随机选一个替换旧词，"
                        "例如：美丽=漂亮=好看=秀丽\n"
                        "过滤：旧词=，删除旧词\n"
                        "词条末尾的空格会被去掉；要在最后一个新词后保留空格，请在词条末尾加“=”，"
                        "例如：旧词=新词 =\n"
                        "新词后末尾的“=”不会增加随机删除。")},
        {QStringLiteral("Image5"), QStringLiteral("帮助：中间配置-段落乱序"),
         QStringLiteral("打乱数据项中以<p>或<br>分隔的段落的顺序。\n"
                        "强度为0到10，数值越大乱序越多，为0时不使用。\n"
                        "内容过短时不乱序。\n"
                        "段落乱序在词表替换之后进行。")},
        {QStringLiteral("Image6"), QStringLiteral("帮助：水印设置"),
         QStringLiteral("只有在采集规则中启用了文件下载时，图片水印才起作用。\n"
                        "水印标志图片建议使用GIF或PNG格式。")},
    };
    showhelppanel(panels, which, this);
}
