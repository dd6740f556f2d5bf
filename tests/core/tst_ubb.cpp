// HTML to UBB: the replacement pipeline and the element walks.
#include "core/ubb.h"
#include <QElapsedTimer>
#include <QtTest>

// Checks html_toubb by whole-string comparison, with input and expected output side by side in
// data tables. Qt Test calls each _data slot first and then runs the slot of the same name once
// for every row, so the two names must stay paired. Most slots hand one page to the converter;
// deepNesting and unendedOpenings build large pages by repeating a short unit. The slots share no
// state, so a row can be added or moved without touching the others.
class TstUbb : public QObject {
    Q_OBJECT
private slots:
    void convert_data()
    {
        // The column names and types must match the QFETCH lines of the test slot; a mismatch
        // shows up only when the test runs, not when it is compiled.
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("ubb");
        const QString crlf = "\r\n";

        // Texts the conversion leaves alone.
        QTest::newRow("lone less-than sign") << "a < b is false" << "a < b is false";
        QTest::newRow("no tag at all") << "just words" << "just words";
        // An opening with no ">" is text, not a tag, so it comes out as it went in.
        QTest::newRow("two characters") << "<b" << "<b";

        // Simple elements, nested and empty.
        QTest::newRow("nested bold") << "<b>bold <b>twice</b></b>" << "[b]bold [b]twice[/b][/b]";
        // A pair around nothing leaves nothing behind, not "[b][/b]".
        QTest::newRow("empty bold disappears") << "x<b></b>y" << "xy";
        QTest::newRow("simple kinds") << "<strong>s</strong><em>e</em><u>u</u><strike>k</strike><blockquote>q</blockquote>"
                                      << "[b]s[/b][i]e[/i][u]u[/u][s]k[/s][indent]q[/indent]";
        // Names match whatever their case, even within one pair: <I> is closed by </i>.
        QTest::newRow("upper-case tags") << "<B>x</B><I>y</i>" << "[b]x[/b][i]y[/i]";
        // The whole name has to match. Going by the first letter alone would turn <blink> into
        // bold.
        QTest::newRow("br is not b") << "<blink>a</blink><b>c</b>" << "a[b]c[/b]";
        // Here the longer name sits inside the pair: </big> must not be taken for the </b> that
        // ends the bold.
        QTest::newRow("longer name inside keeps the pair") << "<b>x<big>y</big></b>" << "[b]xy[/b]";
        // The single </b> belongs to the nearest opening, the inner one. The outer <b> is left
        // without a partner and is dropped, while its text stays.
        QTest::newRow("never closed") << "<b>x<b>y</b>" << "x[b]y[/b]";
        // Each <p> gives a line break before its text and each </p> one after it. Three openings
        // and one closing make four breaks, two of them together between b and c.
        QTest::newRow("unclosed paragraphs") << "<p>a<p>b</p><p>c" << crlf + "a" + crlf + "b" + crlf + crlf + "c";
        // The ">" in the title is inside quotes and does not end the tag; otherwise the href after
        // it would be lost.
        QTest::newRow("quoted > inside a tag") << "<a title=\"a>b\" href=\"p.html\">go</a>" << "[url=p.html]go[/url]";

        // Links.
        QTest::newRow("script link") << "<a href=\"javascript:void(0)\">x</a>" << "x";
        QTest::newRow("mail link") << "<a href=\"mailto:someone\">me</a>" << "[email=someone]me[/email]";
        QTest::newRow("page link") << "<a href=\"page.html\">me</a>" << "[url=page.html]me[/url]";
        // The blank ends an unquoted address, so it must not turn up inside [url=...].
        QTest::newRow("unquoted address, blank before >") << "<a href=p.html >go</a>" << "[url=p.html]go[/url]";
        QTest::newRow("unquoted address ends at a blank") << "<a href=p.html target=_blank>go</a>" << "[url=p.html]go[/url]";
        QTest::newRow("blanks around =") << "<a href =  p.html>go</a>" << "[url=p.html]go[/url]";
        QTest::newRow("blanks before a quote") << "<a href  =  'p.html'>go</a>" << "[url=p.html]go[/url]";
        // Blanks are trimmed at the ends of the link text only, and the elements within it are
        // still converted.
        QTest::newRow("link text trimmed") << "<a href='p.html'> <b>me</b> </a>" << "[url=p.html][b]me[/b][/url]";
        // With only a blank to show, the link goes entirely, address included.
        QTest::newRow("link without text") << "<a href=\"x\"> </a>" << "";
        QTest::newRow("link without address") << "<a>text</a>" << "text";
        QTest::newRow("named anchor") << "<a name=\"top\">Top</a>" << "Top";

        // Tables.
        QTest::newRow("table width and colour") << "<table width=\"80%\" bgcolor=\"#fff\">" << "[table=80%,#fff]";
        // Colour is the second value of [table=width,colour], so a width has to stand before it;
        // 98% is put in when the page gives none.
        QTest::newRow("table colour only") << "<table bgcolor=red>" << "[table=98%,red]";
        QTest::newRow("table style width") << "<table style='width:80%'>" << "[table=80%]";
        QTest::newRow("table plain") << "<table border=1>" << "[table]";
        QTest::newRow("row colour") << "<tr bgcolor=\"#ccc\">" << "[tr=#ccc]";
        // Spans are written as columns, then rows. The missing rowspan is filled in as 1 to give
        // 2,1.
        QTest::newRow("cell span") << "<td colspan=2>" << "[td=2,1]";
        // A width of 100% counts as no width, so the tag stays bare.
        QTest::newRow("cell full width") << "<td width=\"100%\">" << "[td]";
        // The width comes third, so both spans must be written before it: the absent colspan
        // becomes 1, giving 1,3,40.
        QTest::newRow("cell width") << "<td rowspan='3' width=40>" << "[td=1,3,40]";
        // An empty or blank aligned cell keeps to itself: the next cell's text stays in that cell.
        QTest::newRow("aligned cell of blanks") << "<td align=left>  </td>x</td>" << "[td]  [/td]x[/td]";
        // With no second </td>, the x stays outside the cell. A search for the cell's text that
        // ran past the first </td> would change this result.
        QTest::newRow("aligned cell of blanks, never closed again") << "<td align=left>  </td>x" << "[td]  [/td]x";
        QTest::newRow("empty aligned cell before another")
            << "<tr><td align=center></td><td>y</td></tr>" << "[tr][td][/td][td]y[/td][/tr]";
        // Only the cell with text gets an [align] pair. The blank one loses its alignment but
        // keeps its blanks and line break as they were.
        QTest::newRow("blank aligned cell before an aligned one")
            << "<tr><td align=center> \r\n </td><td align=right>y</td></tr>"
            << "[tr][td] \r\n [/td][td][align=right]y[/align][/td][/tr]";
        // The next <td> comes before any </td>, so the first cell is written without its
        // alignment, and the only </td> closes the second cell.
        QTest::newRow("unclosed aligned cell before another")
            << "<tr><td align=center>x<td>y</td></tr>" << "[tr][td]x[td]y[/td][/tr]";
        QTest::newRow("aligned cell inside another's tag") << "<td <td align=right>y</td>" << "[td][align=right]y[/align][/td]";
        // A header cell becomes a plain [td]. The alignment keeps the page's capitals here, unlike
        // that of the div in "upper-case alignment, blank before >", which comes out in lower
        // case.
        QTest::newRow("header cell aligned") << "<TH Align=Center>h</TH>" << "[td][align=Center]h[/align][/td]";
        // Text in an aligned cell is trimmed, " x " becoming "x", whereas a cell holding nothing
        // but blanks keeps them.
        QTest::newRow("whole table")
            << "<table><tr><th>h</th></tr><tr><td align=center> x </td></tr></table>"
            << "[table][tr][td]h[/td][/tr][tr][td][align=center]x[/align][/td][/tr][/table]";

        // Images, headings, rules.
        QTest::newRow("image size") << "<img src=\"a.jpg\" width=\"10\" height=\"20\">" << "[img=10,20]a.jpg[/img]";
        // Sizes in a style lose their unit: 30px and 40px become 30,40.
        QTest::newRow("image style size") << "<img style='width:30px;height:40px' src=b.png>" << "[img=30,40]b.png[/img]";
        // A zero width drops the whole size, the usable height of 5 with it.
        QTest::newRow("image zero size") << "<img src='c.gif' width=0 height=5 />" << "[img]c.gif[/img]";
        QTest::newRow("image without src") << "x<img alt=\"a\">y" << "xy";
        QTest::newRow("heading") << "<h2>T</h2>" << "[size=2]T[/size]" + crlf;
        // Each heading must end at its own closing tag. A match reaching for the last </h2> would
        // swallow "mid" and the second heading.
        QTest::newRow("headings one by one") << "<h2>A</h2>mid<h2 class=x>B</h2>"
                                             << "[size=2]A[/size]" + crlf + "mid[size=2]B[/size]" + crlf;
        // The size is 1, the level of the closing tag, and not 12.
        QTest::newRow("heading level closed shorter") << "<h12>T</h1>" << "[size=1]T[/size]" + crlf;
        // The outer <h1 has no ">" of its own and stays as text, while the complete heading inside
        // it is converted.
        QTest::newRow("heading inside another's tag") << "<h1 <h2>T</h2>" << "<h1 [size=2]T[/size]" + crlf;
        QTest::newRow("heading closed in capitals") << "<H3>T</h3>" << "[size=3]T[/size]" + crlf;
        QTest::newRow("rule") << "a<hr/>b" << "a[hr]b";

        // Blocks, fonts and styles.
        QTest::newRow("aligned paragraph") << "<p align=center>x</p>" << crlf + "[align=center]x[/align]";
        QTest::newRow("plain paragraph") << "<p>x</p>" << crlf + "x" + crlf;
        QTest::newRow("empty div") << "a<div> </div>b" << "a" + crlf + "b";
        QTest::newRow("aligned div") << "<div align=\"right\">x</div>" << "[align=right]x[/align]";
        QTest::newRow("upper-case alignment, blank before >") << "<DIV ALIGN=Center >x</DIV>" << "[align=center]x[/align]";
        QTest::newRow("span adds nothing") << "<span>x</span>" << "x";
        // The same kind of rule in single quotes, as in the next row, does give a colour tag.
        QTest::newRow("double-quoted style dropped") << "<span style=\"color:red\">x</span>" << "x";
        // Each decimal part becomes two hexadecimal digits: 255 is FF and 0 is 00, hence #FF0000.
        QTest::newRow("rgb colour") << "<span style='color: rgb(255,0,0)'>x</span>" << "[color=#FF0000]x[/color]";
        // The first rule gives the outermost tag and the closing tags run in reverse, so the pairs
        // nest properly.
        QTest::newRow("style rules in order")
            << "<span style='text-align:center;float:left;font-family:Arial;font-size:12px;font-weight:bold;"
               "font-style:italic;text-decoration:underline'>x</span>"
            << "[align=center][float=left][font=Arial][size=12px][b][i][u]x[/u][/i][/b][/size][/font][/float][/align]";
        // A colour that follows another rule gives no tag; in the rgb row it opens the style and
        // does.
        QTest::newRow("colour only at the start") << "<span style='font-weight:bold;color:red'>x</span>" << "[b]x[/b]";
        QTest::newRow("font options") << "<font size=3 color=red>x</font>" << "[size=3][color=red]x[/color][/size]";
        // Tags from the font's attributes go outside those from its style.
        QTest::newRow("font face and style") << "<font face=\"宋体\" style='font-weight:bold'>字</font>"
                                             << "[font=宋体][b]字[/b][/font]";

        // Quotes, lists, removals and entities.
        QTest::newRow("quote block") << "<div class='quote'><blockquote>said</blockquote></div>" << "[quote]said[/quote]";
        QTest::newRow("code block") << "<div class='blockcode'><blockquote>int x;</blockquote></div>"
                                    << "[code]int x;[/code]";
        QTest::newRow("list") << "<ul><li>one</li><li>two</li></ul><ol type=1><li>3</li></ol>"
                              << "[list][*]one[*]two[/list][list][*]3[/list]";
        // Scripts and styles go together with their content, while the <b> loses only its
        // attributes.
        QTest::newRow("scripts, comments and handlers")
            << "<script>alert(1)</script><!-- note --><b onclick=\"go()\" class=\"k\">x</b><style>b{}</style>"
            << "[b]x[/b]";
        QTest::newRow("entities")
            << "&nbsp;<p>A&nbsp;&amp;&lt;B&gt;&#160;</p>" << crlf + "A &<B> " + crlf;
        // References are decoded once. Turning &amp; into & before looking for &lt; would produce
        // "<" here.
        QTest::newRow("written entity stays written") << "<i>&amp;lt;</i>" << "[i]&lt;[/i]";
        QTest::newRow("entities in capitals") << "<b>A&NBSP;&AMP;&Lt;B&GT;</b>" << "[b]A &<B>[/b]";
        QTest::newRow("written entity in capitals stays written") << "<i>&AMP;LT;</i>" << "[i]&LT;[/i]";
        QTest::newRow("line breaks") << "a<br>b<BR />c" << "a" + crlf + "b" + crlf + "c";
        QTest::newRow("unknown tags dropped") << "<section><x-y a=1>t</x-y></section>" << "t";
    }
    void convert()
    {
        QFETCH(QString, html);
        QFETCH(QString, ubb);
        // The comparison is exact, so a missing line break or a stray blank fails the row.
        QCOMPARE(html_toubb(html), ubb);
    }

    // What an attribute holds stays inside the tag made of it: brackets in an address are
    // written as the address's own escapes, and brackets in a face or colour are dropped, so
    // no attribute opens or closes tags of its own.  A script address hidden by character
    // references or blanks is still a script address.
    void attributeTextStaysText_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("ubb");
        // "]" is written as %5D and "[" as %5B, so the only brackets left are those of the tag
        // itself.
        QTest::newRow("link address")
            << "<a href=\"http://a.example/][url=http://b.example/]\">go</a>"
            << "[url=http://a.example/%5D%5Burl=http://b.example/%5D]go[/url]";
        QTest::newRow("mail address") << "<a href='mailto:me@a.example]evil[b'>me</a>"
                                      << "[email=me@a.example%5Devil%5Bb]me[/email]";
        QTest::newRow("image address") << "<img src=\"a.jpg[/img][url=http://b.example/]x\">"
                                       << "[img]a.jpg%5B/img%5D%5Burl=http://b.example/%5Dx[/img]";
        // Dropping the brackets joins what stood around them: "red][url=" becomes "redurl=".
        QTest::newRow("font colour") << "<font color=\"red][url=http://b.example/]\">x</font>"
                                     << "[color=redurl=http://b.example/]x[/color]";
        QTest::newRow("font face") << "<font face='Arial[/font][b'>x</font>" << "[font=Arial/fontb]x[/font]";
        QTest::newRow("style family") << "<span style='font-family:a][url=http://b.example/]'>x</span>"
                                      << "[font=aurl=http://b.example/]x[/font]";
        // Reference 115 is the letter s, so the scheme has to be recognised with its references
        // decoded.
        QTest::newRow("script address in references") << "<a href=\"java&#115;cript:alert(1)\">x</a>" << "x";
        QTest::newRow("script address in hexadecimal references") << "<a href=\"&#x6A;avascript:alert(1)\">x</a>"
                                                                  << "x";
        QTest::newRow("script address with a tab") << "<a href=\"java\tscript:alert(1)\">x</a>" << "x";
        QTest::newRow("script address after a control character") << "<a href=\"\x01" "javascript:alert(1)\">x</a>"
                                                                  << "x";
        QTest::newRow("other script language") << "<a href='VBScript:msgbox(1)'>x</a>" << "x";
        // The number ends at the first character that is no digit: 106 is j, and the "a" after it
        // already belongs to the address.
        QTest::newRow("script address in a reference without its end") << "<a href=\"&#106avascript:alert(1)\">x</a>"
                                                                      << "x";
        QTest::newRow("script address in a reference with leading zeros")
            << "<a href=\"&#0000106;avascript:alert(1)\">x</a>" << "x";
        QTest::newRow("script address in a long hexadecimal reference")
            << "<a href=\"&#x00006a;avascript:alert(1)\">x</a>" << "x";
        QTest::newRow("script address with a named colon") << "<a href=\"javascript&colon;alert(1)\">x</a>" << "x";
        QTest::newRow("script address with a named tab") << "<a href=\"java&Tab;script:alert(1)\">x</a>" << "x";
        // Reference 38 is "&", yet the address is written out with the reference as it stood; a
        // reference alone does not make an address a script.
        QTest::newRow("address with a reference stays a link") << "<a href=\"http://a.example/?a=1&#38b=2\">x</a>"
                                                               << "[url=http://a.example/?a=1&#38b=2]x[/url]";
    }
    void attributeTextStaysText()
    {
        QFETCH(QString, html);
        QFETCH(QString, ubb);
        QCOMPARE(html_toubb(html), ubb);
    }

    // Nesting as deep as a hostile page likes: the walk keeps its own stack, so 20,000 levels
    // neither overflow the call stack nor copy each level's text again.
    void deepNesting_data()
    {
        QTest::addColumn<QString>("open");
        QTest::addColumn<QString>("close");
        QTest::addColumn<QString>("ubbopen");
        QTest::addColumn<QString>("ubbclose");
        QTest::addColumn<int>("depth");
        QTest::newRow("bold") << "<b>x" << "</b>" << "[b]x" << "[/b]" << 20000;
        QTest::newRow("links") << "<a href=\"p.html\">x" << "</a>" << "[url=p.html]x" << "[/url]" << 20000;
        QTest::newRow("fonts") << "<font color=red>x" << "</font>" << "[color=red]x" << "[/color]" << 20000;
        // A bare span adds no tags, so the expected text is just 20,000 times x.
        QTest::newRow("spans") << "<span>x" << "</span>" << "x" << "" << 20000;
        QTest::newRow("aligned divs") << "<div align=left>x" << "</div>" << "[align=left]x" << "[/align]" << 20000;
    }
    void deepNesting()
    {
        QFETCH(QString, open);
        QFETCH(QString, close);
        QFETCH(QString, ubbopen);
        QFETCH(QString, ubbclose);
        QFETCH(int, depth);
        // All openings come before all closings, so every level is open at once in the middle of
        // the page and each closing pairs with the latest opening still waiting.
        QCOMPARE(html_toubb(open.repeated(depth) + close.repeated(depth)),
                 ubbopen.repeated(depth) + ubbclose.repeated(depth));
    }

    // Openings that a hostile page never ends (no ">" after them, or no closing tag): each
    // was followed to the end of the page before the next one was tried, and a page of
    // 30,000 of them took minutes.  Now the page is converted in well under a second.
    void unendedOpenings_data()
    {
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QString>("ubbunit");
        // The cells still open, but without their alignment, as none of them has a </td>.
        QTest::newRow("aligned cells never closed") << "<td align=left>x " << "[td]x ";
        QTest::newRow("headings never closed") << "<h1>x " << "x ";
        // A closing tag of another level makes no pair: both tags are dropped and no size is
        // written.
        QTest::newRow("headings closed at another level") << "<h1>x</h2>" << "x";
        // Without a ">" the text never becomes a tag, so it must come back exactly as written.
        QTest::newRow("tables never ended") << "<table width=1 bgcolor=" << "<table width=1 bgcolor=";
        QTest::newRow("cells never ended") << "<td colspan=1 rowspan=" << "<td colspan=1 rowspan=";
        QTest::newRow("images never ended") << "<img src=a width=1 height=" << "<img src=a width=1 height=";
    }
    void unendedOpenings()
    {
        QFETCH(QString, unit);
        QFETCH(QString, ubbunit);
        const int count = 30000;
        QElapsedTimer t;
        t.start();
        const QString ubb = html_toubb(unit.repeated(count));
        QVERIFY2(t.elapsed() < 10000, qPrintable(QString::number(t.elapsed())));
        // Two of the units end in a blank, which the converted page lacks at its very end;
        // trimming the expected text removes that last one and leaves those between units.
        QCOMPARE(ubb, ubbunit.repeated(count).trimmed());
    }

    // Elements nested inside one another keep their own pairing when the walk continues
    // after an inner element that never closed.
    void nestingEdges_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("ubb");
        QTest::newRow("inner never closed") << "<b>a<b>b</b>c" << "a[b]b[/b]c";
        QTest::newRow("siblings inside") << "<b>1<b>2</b>3<b>4</b>5</b>" << "[b]1[b]2[/b]3[b]4[/b]5[/b]";
        // The inner "<b" has no ">" before the closing tag, so it is text and does not use up the
        // </b> of the outer pair.
        QTest::newRow("open at the end of an inner text") << "<b>x<b</b>y" << "[b]x<b[/b]y";
        // The <i> in the title is no opening. The first </i> therefore ends the element, and the
        // second has no partner and disappears.
        QTest::newRow("quoted opening inside a tag") << "<i title=\"<i>\">a</i>b</i>" << "[i]a[/i]b";
        QTest::newRow("link text trimmed around nesting") << "<a href=u> <a href=v> w </a> </a>"
                                                          << "[url=u][url=v]w[/url][/url]";
        // The quote opened in the inner tag never ends. Unlike "open at the end of an inner text",
        // no pair comes about: the outer <b> and the </b> are dropped and the unfinished tag stays
        // as text.
        QTest::newRow("unterminated opening tag") << "<b>a<b x=\"</b>" << "a<b x=\"";
    }
    void nestingEdges()
    {
        QFETCH(QString, html);
        QFETCH(QString, ubb);
        QCOMPARE(html_toubb(html), ubb);
    }
};

// This main creates no application object, which is enough as long as the tests only convert
// strings and read a timer; a test needing an event loop would need another macro.
QTEST_APPLESS_MAIN(TstUbb)
#include "tst_ubb.moc"
