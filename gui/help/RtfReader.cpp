/*
 * Turns the bytes of a rich text file into a QTextDocument, or takes them as UTF-8 plain text when
 * the rich text header is absent. loadDocument resets the document, and RtfParser then walks the
 * bytes once, front to back. A stack holds the formatting of the open groups, and its top applies
 * to the text being read. Text waits in two stages, m_bytes before decoding and m_text before
 * writing, so bytes must be flushed before a character is added or the code page changes, and text
 * before a format change or a paragraph end.
 */
#include "gui/help/RtfReader.h"

#include "core/text/Ascii.h"

#include <QList>
#include <QString>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextOption>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace vaultry {

namespace {

// Twips (1/1440 inch) to the document's layout units, pixels at 96 dots per inch.
constexpr double kTwipsPerPixel = 15.0;

// Groups whose text is not part of the document, though not marked \*.
constexpr std::string_view kSkippedDestinations[] = {
    "author",   "buptim",  "colortbl", "comment", "company",    "creatim",  "doccomm",
    "fldinst",  "fonttbl", "footer",   "footerf", "footerl",    "footerr",  "footnote",
    "header",   "headerf", "headerl",  "headerr", "info",       "keywords", "object",
    "operator", "pict",    "printim",  "revtim",  "stylesheet", "subject",  "title",
};

// The upper half of code page 1252; the lower half is ASCII. Unused codes map to
// the C1 controls, as Windows maps them.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Set by \ansicpg: 1252 and 65001 have an entry of their own, and another number falls back to
// Latin1, where a byte is its own code point.
enum class CodePage { Windows1252, Utf8, Latin1 };

// Formatting that a group keeps and restores when it ends.
struct GroupState {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    int halfPoints = 0;           // font size in half points; 0: the document's default
    int skipAfterUnicode = 1;     // \ucN: fallback characters that follow a \uN
    bool skipped = false;         // inside a destination that is not shown
    QList<QTextOption::Tab> tabs; // \txN of the paragraph

    [[nodiscard]] QTextCharFormat charFormat() const {
        QTextCharFormat format;
        format.setFontWeight(bold ? QFont::Bold : QFont::Normal);
        format.setFontItalic(italic);
        format.setFontUnderline(underline);
        // Rich text counts sizes in half points: 21 gives 10.5 points. At 0 no size is set, so the
        // document's default font decides.
        if (halfPoints > 0)
            format.setFontPointSize(halfPoints / 2.0);
        return format;
    }
};

bool isLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

class RtfParser {
public:
    RtfParser(const QByteArray& data, QTextDocument& document)
        : m_data(data.constData(), size_t(data.size())), m_document(document), m_cursor(&document) {
    }

    // Bytes after the outer group are not read. A file cut short inside a group ends the loop
    // instead, and finish still writes what was gathered.
    void run() {
        while (m_at < m_data.size()) {
            const char c = m_data[m_at++];
            switch (c) {
            case '{':
                openGroup();
                break;
            case '}':
                if (!closeGroup())
                    return finish(); // the document's outer group ends here
                break;
            case '\\':
                controlSequence();
                break;
            case '\r':
            case '\n':
                break; // line ends of the file carry no meaning in rich text
            default:
                addByte(static_cast<unsigned char>(c));
                break;
            }
        }
        finish();
    }

private:
    void openGroup() {
        // A group's edge ends the passing over of fallback characters, on opening as on closing.
        // The new group starts as a copy of the enclosing one, so its changes vanish when the copy
        // is popped.
        m_pendingSkip = 0;
        m_groups.push_back(m_groups.empty() ? GroupState() : m_groups.back());
        m_groupStart = true;
    }

    // False when the outermost group closed.
    bool closeGroup() {
        m_pendingSkip = 0;
        m_groupStart = false;
        if (m_groups.empty())
            return true; // a stray '}' is ignored
        if (m_groups.size() == 1)
            return false; // the outer group's state stays for Finish
        const bool wasSkipped = current().skipped;
        m_groups.pop_back();
        // A skipped group never changed the format, as controlWord leaves before that, so there is
        // nothing to restore.
        if (!wasSkipped)
            formatChanged();
        return true;
    }

    // Text or a control word outside a group gets a default state, so callers need no check. The
    // reference holds until a group is next opened or closed.
    GroupState& current() {
        if (m_groups.empty())
            m_groups.emplace_back();
        return m_groups.back();
    }

    // One fallback character after \uN is passed over; true when this one was.
    bool skipFallback() {
        if (m_pendingSkip <= 0)
            return false;
        --m_pendingSkip;
        return true;
    }

    void controlSequence() {
        if (m_at >= m_data.size())
            return;
        const char c = m_data[m_at];
        if (!isLetter(c)) {
            ++m_at;
            controlSymbol(c);
            return;
        }
        // A control word is letters, then an optional number, then an optional blank: \fs28 Text
        // gives fs with 28 and leaves Text, and a second blank would be text.
        const size_t start = m_at;
        while (m_at < m_data.size() && isLetter(m_data[m_at]))
            ++m_at;
        const std::string_view word = m_data.substr(start, m_at - start);
        bool hasParameter = false;
        int64_t parameter = 0;
        bool negative = false;
        if (m_at < m_data.size() && m_data[m_at] == '-' && m_at + 1 < m_data.size() &&
            isDigit(m_data[m_at + 1])) {
            negative = true;
            ++m_at;
        }
        while (m_at < m_data.size() && isDigit(m_data[m_at])) {
            hasParameter = true;
            // The cap keeps a long run of digits within an int, also after the sign is changed;
            // ten times the cap still fits the 64-bit sum.
            parameter = std::min<int64_t>(parameter * 10 + (m_data[m_at] - '0'), 1 << 30);
            ++m_at;
        }
        if (negative)
            parameter = -parameter;
        if (m_at < m_data.size() && m_data[m_at] == ' ')
            ++m_at; // the delimiting blank belongs to the control word
        controlWord(word, hasParameter, int(parameter));
    }

    void controlSymbol(char c) {
        const bool groupStart = std::exchange(m_groupStart, false);
        if (c == '*') {
            if (groupStart)
                current().skipped = true; // an optional destination Vaultry doesn't know
            return;
        }
        // Two hex digits name one byte: \'e9 is 14 * 16 + 9 = 233. If they are not both hex
        // digits, m_at stays put and what follows is read as ordinary input.
        if (c == '\'') {
            int value = -1;
            if (m_at + 1 < m_data.size()) {
                const int high = hexDigitValue(m_data[m_at]);
                const int low = hexDigitValue(m_data[m_at + 1]);
                if (high >= 0 && low >= 0) {
                    value = high * 16 + low;
                    m_at += 2;
                }
            }
            if (value >= 0 && !skipFallback())
                addByte(static_cast<unsigned char>(value));
            return;
        }
        if (skipFallback())
            return;
        switch (c) {
        case '\\':
        case '{':
        case '}':
            addByte(static_cast<unsigned char>(c));
            break;
        case '~':
            addChar(QChar(0x00A0));
            break;
        case '_':
            addChar(QChar(0x2011));
            break;
        // A backslash at a line end means \par. With CR LF the CR ends the paragraph and run then
        // drops the LF, so the break is not counted twice.
        case '\r':
        case '\n':
            endParagraph();
            break;
        default:
            break; // \- (optional hyphen) and symbols Vaultry doesn't know
        }
    }

    void controlWord(std::string_view word, bool hasParameter, int parameter) {
        const bool groupStart = std::exchange(m_groupStart, false);
        GroupState& state = current();
        // Tested before anything else, in skipped groups too: a picture's bytes may hold braces,
        // which would upset the group count if parsed. The length is held between 0 and the rest
        // of the data.
        if (word == "bin") {
            // Binary data: its bytes are no markup, whatever they look like.
            m_at = std::min(m_data.size(), m_at + size_t(std::max(parameter, 0)));
            return;
        }
        // Position matters: {\title ...} is a destination, while the same word further on in a
        // group is ignored as unknown.
        if (groupStart &&
            std::find(std::begin(kSkippedDestinations), std::end(kSkippedDestinations), word) !=
                std::end(kSkippedDestinations)) {
            state.skipped = true;
            return;
        }
        if (state.skipped)
            return;
        if (word == "u") {
            // The number is a signed 16-bit one: -3913 becomes 65536 - 3913 = 61623. Characters
            // beyond 16 bits come as two such words, whose halves meet again in m_text.
            addChar(QChar(char16_t(uint16_t(parameter)))); // negative: the upper half
            m_pendingSkip = state.skipAfterUnicode;
            return;
        }
        if (skipFallback())
            return;

        const auto on = [&] { return !hasParameter || parameter != 0; };
        if (word == "par") {
            endParagraph();
        } else if (word == "line") {
            addChar(QChar(QChar::LineSeparator));
        } else if (word == "tab") {
            addChar(QChar(u'\t'));
        } else if (word == "b") {
            state.bold = on();
            formatChanged();
        } else if (word == "i") {
            state.italic = on();
            formatChanged();
        } else if (word == "ul") {
            state.underline = on();
            formatChanged();
        } else if (word == "ulnone") {
            state.underline = false;
            formatChanged();
        } else if (word == "fs") {
            // \fs without a usable number means 24 half points, or 12 points, which is rich text's
            // default.
            state.halfPoints = hasParameter && parameter > 0 ? parameter : 24;
            formatChanged();
        } else if (word == "plain") {
            state.bold = state.italic = state.underline = false;
            state.halfPoints = 0;
            formatChanged();
        } else if (word == "pard") {
            state.tabs.clear();
        } else if (word == "tx" && hasParameter) {
            // 1440 twips, one inch, make 1440 / 15 = 96 pixels. The stops add up until \pard
            // clears them.
            state.tabs.append(QTextOption::Tab(parameter / kTwipsPerPixel, QTextOption::LeftTab));
        } else if (word == "uc" && hasParameter) {
            state.skipAfterUnicode = std::max(parameter, 0);
        } else if (word == "ansicpg" && hasParameter) {
            flushBytes();
            m_codePage = parameter == 1252    ? CodePage::Windows1252
                         : parameter == 65001 ? CodePage::Utf8
                                              : CodePage::Latin1;
        } else if (word == "deftab" && hasParameter && parameter > 0) {
            QTextOption option = m_document.defaultTextOption();
            option.setTabStopDistance(parameter / kTwipsPerPixel);
            m_document.setDefaultTextOption(option);
        } else if (word == "lquote") {
            addChar(QChar(0x2018));
        } else if (word == "rquote") {
            addChar(QChar(0x2019));
        } else if (word == "ldblquote") {
            addChar(QChar(0x201C));
        } else if (word == "rdblquote") {
            addChar(QChar(0x201D));
        } else if (word == "bullet") {
            addChar(QChar(0x2022));
        } else if (word == "endash") {
            addChar(QChar(0x2013));
        } else if (word == "emdash") {
            addChar(QChar(0x2014));
        } else if (word == "enspace" || word == "emspace") {
            addChar(QChar(u' '));
        }
    }

    // A byte of text, in the document's code page; decoded when the text is flushed.
    void addByte(unsigned char byte) {
        m_groupStart = false;
        if (current().skipped || skipFallback())
            return;
        m_bytes.push_back(char(byte));
    }

    void addChar(QChar c) {
        if (current().skipped)
            return;
        flushBytes();
        m_text.append(c);
    }

    void flushBytes() {
        if (m_bytes.empty())
            return;
        switch (m_codePage) {
        case CodePage::Utf8:
            m_text += QString::fromUtf8(m_bytes.data(), qsizetype(m_bytes.size()));
            break;
        case CodePage::Latin1:
            m_text += QString::fromLatin1(m_bytes.data(), qsizetype(m_bytes.size()));
            break;
        case CodePage::Windows1252:
            for (const char b : m_bytes) {
                const auto u = static_cast<unsigned char>(b);
                // Just 0x80 to 0x9F differ from Latin-1: 0x93 takes entry 19, U+201C, while 0xE9
                // keeps its value.
                m_text.append(u >= 0x80 && u < 0xA0 ? QChar(kCp1252High[u - 0x80]) : QChar(u));
            }
            break;
        }
        m_bytes.clear();
    }

    // Writes the text gathered so far with the format it was gathered under.
    void flushText() {
        flushBytes();
        if (m_text.isEmpty())
            return;
        m_cursor.insertText(m_text, m_format);
        m_text.clear();
    }

    // The character format changes from here on.
    void formatChanged() {
        // In "plain \b bold" the waiting text is written before m_format changes; otherwise the
        // word plain would come out bold too.
        flushText();
        m_format = current().charFormat();
    }

    void applyBlockFormat() {
        QTextBlockFormat block = m_cursor.blockFormat();
        block.setTabPositions(current().tabs);
        m_cursor.setBlockFormat(block);
    }

    void endParagraph() {
        if (current().skipped)
            return;
        flushText();
        // The tab stops in force at the end of a paragraph apply to all of it. The new block
        // starts bare and gets its own stops when it ends, here or in finish.
        applyBlockFormat();
        m_cursor.insertBlock(QTextBlockFormat(), m_format);
    }

    // The last paragraph may have no \par after it, so its text and tab stops are written here.
    void finish() {
        flushText();
        applyBlockFormat();
    }

    std::string_view m_data;
    size_t m_at = 0;
    QTextDocument& m_document;
    QTextCursor m_cursor;
    std::vector<GroupState> m_groups;
    bool m_groupStart = false; // the next control word opens the group
    int m_pendingSkip = 0;     // fallback characters still to pass over
    CodePage m_codePage = CodePage::Windows1252;
    std::string m_bytes; // text bytes not yet decoded
    QString m_text;      // text not yet written
    QTextCharFormat m_format = GroupState().charFormat();
};

} // namespace

bool isRichText(const QByteArray& data) {
    // The header must be the very first bytes; a blank or a byte order mark before it makes the
    // data plain text.
    return data.startsWith("{\\rtf");
}

void loadDocument(const QByteArray& data, QTextDocument& document) {
    document.clear();
    QTextOption option = document.defaultTextOption();
    // 720 / 15 = 48 pixels. Set before parsing so that \deftab in the file can replace it.
    option.setTabStopDistance(720 / kTwipsPerPixel); // rich text's default of half an inch
    document.setDefaultTextOption(option);
    if (!isRichText(data)) {
        document.setPlainText(QString::fromUtf8(data));
        return;
    }
    RtfParser(data, document).run();
}

} // namespace vaultry
