// Vaultry's RTF reader: text, paragraphs, character formats, escapes, skipped
// destinations and plain text; and Functions.rtf as Vaultry ships it.
#include "gui/help/RtfReader.h"

#include <QFile>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

using namespace vaultry;

namespace {

// The text of the document's fragments whose format passes the test, in order.
template <typename Test> QString formattedText(const QTextDocument& document, Test test) {
    QString text;
    // Line ends belong to blocks, not fragments, so the result holds no newlines: matching text of
    // several paragraphs comes out joined.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (test(it.fragment().charFormat()))
                text += it.fragment().text();
        }
    }
    return text;
}

QString boldText(const QTextDocument& document) {
    return formattedText(document,
                         [](const QTextCharFormat& f) { return f.fontWeight() == QFont::Bold; });
}

} // namespace

class RtfReaderTest : public QObject {
    Q_OBJECT

private slots:
    void documents_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("bold");

        // The raw line break after the second \par adds nothing to the text; only \par starts a
        // new paragraph.
        QTest::newRow("paragraphs")
            << QByteArray("{\\rtf1 one\\par two\\par\r\nthree}") << "one\ntwo\nthree"
            << "";
        // toPlainText() returns a line separator as "\n" too, so \line and \par look alike in the
        // expected text.
        QTest::newRow("line break and tab") << QByteArray("{\\rtf1 a\\line b\\tab c}") << "a\nb\tc"
                                            << "";
        // The bold of b carries into the nested italic c and ends with the group, so d is regular;
        // \b0 ends it before f, and \plain before h.
        QTest::newRow("bold, nested groups restore")
            << QByteArray("{\\rtf1 a{\\b b{\\i c}}d\\b e\\b0 f{\\b g\\plain h}}") << "abcdefgh"
            << "bceg";
        // 0x80 and 0x96 are the euro sign and the en dash in code page 1252 but control characters
        // in Latin-1, so this row tells the two apart.
        QTest::newRow("hex escape, code page 1252")
            << QByteArray("{\\rtf1\\ansi\\ansicpg1252 caf\\'e9 \\'80\\'96}")
            << QString("caf\u00e9 \u20ac\u2013") << "";
        QTest::newRow("unicode escape and its fallback")
            << QByteArray("{\\rtf1 \\u8364?5 \\uc2\\u8364\\'80\\'80!}")
            << QString("\u20ac5 \u20ac!") << "";
        // The number is a signed 16-bit value: -4064 + 65536 = 61472, which is 0xF020.
        QTest::newRow("negative unicode escape")
            << QByteArray("{\\rtf1 \\u-4064?}") << QString(QChar(0xF020)) << "";
        // Three fallback characters are due but the group closes first; the rest of the count must
        // not swallow the x.
        QTest::newRow("fallback ends with its group")
            << QByteArray("{\\rtf1\\uc3 {\\u8364}x}") << QString("\u20acx") << "";
        // Skipping lasts until the destination's own closing brace, so the nested bold x and the y
        // after it are dropped as well.
        QTest::newRow("destinations skipped")
            << QByteArray(
                   "{\\rtf1{\\fonttbl{\\f0\\fswiss Sans;}}{\\colortbl;\\red0\\green0\\blue0;}"
                   "{\\stylesheet{\\s0 Normal;}}{\\info{\\title T}}{\\*\\generator Gen;}"
                   "{\\*\\unknowndest {\\b x}y}text}")
            << "text"
            << "";
        // The blank ends \bin3, the next three bytes "}{}" are data, and the fourth brace closes
        // \pict. Read as syntax, those bytes would close the document before "after".
        QTest::newRow("binary data skipped")
            << QByteArray("{\\rtf1 {\\pict\\bin3 }{}}after}") << "after"
            << "";
        // Of the two blanks after \rquote the first ends the control word and the second is text.
        // toPlainText() returns a no-break space as a plain one, hence "a b" for \~.
        QTest::newRow("escaped symbols")
            << QByteArray(
                   "{\\rtf1 \\{x\\} \\\\ a\\~b \\lquote q\\rquote  \\ldblquote d\\rdblquote}")
            << QString("{x} \\ a b \u2018q\u2019 \u201cd\u201d") << "";
        QTest::newRow("unclosed group keeps what was read")
            << QByteArray("{\\rtf1 abc{\\b def") << "abcdef"
            << "def";
        QTest::newRow("text after the document is ignored") << QByteArray("{\\rtf1 in}out") << "in"
                                                            << "";
        // Without the RTF header the bytes are shown as they stand, control words and braces
        // included.
        QTest::newRow("plain text")
            << QByteArray("Plain {\\b text}\nline 2\tend") << "Plain {\\b text}\nline 2\tend"
            << "";
        QTest::newRow("plain UTF-8 text")
            << QByteArray("caf\xc3\xa9 \xff") << QString("caf\u00e9 \ufffd") << "";
        QTest::newRow("empty file") << QByteArray() << ""
                                    << "";
    }

    void documents() {
        QFETCH(QByteArray, file);
        QFETCH(QString, text);
        QFETCH(QString, bold);
        QTextDocument document;
        // Loading must replace what the document held; the "empty file" row would fail if this
        // text stayed.
        document.setPlainText("old content");
        loadDocument(file, document);
        QCOMPARE(document.toPlainText(), text);
        QCOMPARE(boldText(document), bold);
    }

    // Italic, underline and font size in half points; tab stops in twips.
    void formats() {
        QTextDocument document;
        loadDocument("{\\rtf1\\fs20 a{\\i b}{\\ul c\\ulnone d}{\\fs32 e}\\par"
                     "\\pard\\tx1440\\tx2880 x\\tab y\\par\\pard z}",
                     document);
        QCOMPARE(document.toPlainText(), QString("abcde\nx\ty\nz"));
        const auto pointSize = [&](const char* part) {
            return formattedText(document, [&](const QTextCharFormat& f) {
                return f.fontPointSize() == QString(part).toDouble();
            });
        };
        // Neither \par nor \pard touches the character size, so x, the tab, y and z keep the 10
        // points set at the start; e's 16 points end with its group.
        QCOMPARE(pointSize("10"), QString("abcdx\tyz"));
        QCOMPARE(pointSize("16"), QString("e"));
        QCOMPARE(formattedText(document, [](const QTextCharFormat& f) { return f.fontItalic(); }),
                 QString("b"));
        QCOMPARE(
            formattedText(document, [](const QTextCharFormat& f) { return f.fontUnderline(); }),
            QString("c"));
        // One inch is 96 layout pixels; \pard drops the stops again.
        const QList<QTextOption::Tab> tabs =
            document.findBlockByNumber(1).blockFormat().tabPositions();
        // 1440 twips make an inch, so \tx2880 lies at two inches: 2 * 96 = 192.
        QCOMPARE(tabs.size(), 2);
        QCOMPARE(tabs[0].position, 96.0);
        QCOMPARE(tabs[1].position, 192.0);
        QVERIFY(document.findBlockByNumber(0).blockFormat().tabPositions().isEmpty());
        QVERIFY(document.findBlockByNumber(2).blockFormat().tabPositions().isEmpty());
    }

    void isRichText() {
        // The slot's name hides the function's.
        QVERIFY(vaultry::isRichText("{\\rtf1}"));
        // The header has to be at the very first byte; a single blank before it makes the data
        // plain text.
        QVERIFY(!vaultry::isRichText(" {\\rtf1}"));
        QVERIFY(!vaultry::isRichText("{\\rt"));
        QVERIFY(!vaultry::isRichText(""));
    }

    // The shipped document is rich text and lists the keys no menu shows.
    void shippedDocument() {
        QFile file(QStringLiteral(VAULTRY_FUNCTIONS_RTF));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray data = file.readAll();
        QVERIFY(vaultry::isRichText(data));
        QTextDocument document;
        loadDocument(data, document);
        const QString text = document.toPlainText();
        for (const char* key :
             {"F12", "Alt+Z", "Alt+X", "Alt+Enter", "Shift+Ctrl+E", "Ctrl+A", "Enter",
              "Shift+Enter", "Ctrl+Enter", "Esc", "F2", "F1", "Ctrl+N", "Shift+Ctrl+N", "Ctrl+C"})
            QVERIFY2(text.contains(QString::fromLatin1(key)), key);
        QVERIFY(!boldText(document).isEmpty());
        // A backslash or brace here would mean control syntax leaked into the text, so the shipped
        // document can't show either character as an escaped symbol.
        QVERIFY(!text.contains(u'\\') && !text.contains(u'{'));
    }
};

QTEST_MAIN(RtfReaderTest)
#include "RtfReaderTest.moc"
