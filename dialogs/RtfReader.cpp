/*
 * Turns rich text into the content of a QTextDocument and loads any other data as plain UTF-8.
 * RtfParser reads the bytes once from front to back, with a stack of group states for formatting
 * and hidden parts. Text bytes gather in m_bytes, are decoded into m_text, and go into the
 * document under m_format. Bytes must therefore be decoded before the code page changes, and text
 * written before the format changes. Paragraph tabs are applied when a paragraph ends.
 */
#include "dialogs/RtfReader.h"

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

enum class CodePage { Windows1252, Utf8, Latin1 };

// Formatting that a group keeps and restores when it ends.
struct GroupState {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    int halfPoints = 0;           // font size in half points; 0: the document's default
    int skipAfterUnicode = 1;     // \ucN: fallback characters that follow a \uN
    // Nested groups copy this flag, so everything inside a hidden destination stays hidden until
    // that destination's own group closes.
    bool skipped = false;         // inside a destination that is not shown
    QList<QTextOption::Tab> tabs; // \txN of the paragraph

    [[nodiscard]] QTextCharFormat CharFormat() const {
        QTextCharFormat format;
        format.setFontWeight(bold ? QFont::Bold : QFont::Normal);
        format.setFontItalic(italic);
        format.setFontUnderline(underline);
        // \fs24 gives 24 / 2 = 12 points. At 0 the size is left unset in the format.
        if (halfPoints > 0)
            format.setFontPointSize(halfPoints / 2.0);
        return format;
    }
};

// Plain range tests keep this to ASCII: a byte from 80 up is never a letter, whether char is
// signed or not.
bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

int HexValue(char c) {
    if (IsDigit(c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

class RtfParser {
public:
    // The parser holds a view of the data and a reference to the document, so both must outlive
    // it.
    RtfParser(const QByteArray& data, QTextDocument& document)
        : m_data(data.constData(), size_t(data.size())), m_document(document), m_cursor(&document) {
    }

    void Run() {
        while (m_at < m_data.size()) {
            // The position moves past the byte before a handler runs, so each handler starts at
            // the byte that follows.
            const char c = m_data[m_at++];
            switch (c) {
            case '{':
                OpenGroup();
                break;
            case '}':
                if (!CloseGroup())
                    return Finish(); // the document's outer group ends here
                break;
            case '\\':
                ControlSequence();
                break;
            case '\r':
            case '\n':
                break; // line ends of the file carry no meaning in rich text
            default:
                Byte(static_cast<unsigned char>(c));
                break;
            }
        }
        Finish();
    }

private:
    // A group starts with a copy of its parent's state, so what changes inside it is undone when
    // CloseGroup pops it. Fallback characters still pending are not carried across the brace.
    void OpenGroup() {
        m_pendingSkip = 0;
        m_groups.push_back(m_groups.empty() ? GroupState() : m_groups.back());
        m_groupStart = true;
    }

    // False when the outermost group closed.
    bool CloseGroup() {
        m_pendingSkip = 0;
        m_groupStart = false;
        if (m_groups.empty())
            return true; // a stray '}' is ignored
        if (m_groups.size() == 1)
            return false; // the outer group's state stays for Finish
        // The flag is read before the pop discards it. A hidden group can't have changed the
        // character format, because ControlWord returns before its formatting words, so only a
        // shown group needs the parent's format put back.
        const bool wasSkipped = State().skipped;
        m_groups.pop_back();
        if (!wasSkipped)
            FormatChanged();
        return true;
    }

    GroupState& State() {
        // An empty stack gets a default state, so back() is valid here. The returned reference
        // holds only until the next push or pop.
        if (m_groups.empty())
            m_groups.emplace_back();
        return m_groups.back();
    }

    // One fallback character after \uN is passed over; true when this one was.
    bool SkipFallback() {
        if (m_pendingSkip <= 0)
            return false;
        --m_pendingSkip;
        return true;
    }

    // Reads what follows a backslash: a single symbol, or a run of letters with an optional signed
    // number. \fs24 gives the word "fs" and the parameter 24.
    void ControlSequence() {
        if (m_at >= m_data.size())
            return;
        const char c = m_data[m_at];
        if (!IsLetter(c)) {
            ++m_at;
            ControlSymbol(c);
            return;
        }
        const size_t start = m_at;
        while (m_at < m_data.size() && IsLetter(m_data[m_at]))
            ++m_at;
        const std::string_view word = m_data.substr(start, m_at - start);
        bool hasParameter = false;
        int64_t parameter = 0;
        bool negative = false;
        // A minus sign belongs to the word only when a digit follows. In \b-x the minus stays in
        // the data and is read as text.
        if (m_at < m_data.size() && m_data[m_at] == '-' && m_at + 1 < m_data.size() &&
            IsDigit(m_data[m_at + 1])) {
            negative = true;
            ++m_at;
        }
        while (m_at < m_data.size() && IsDigit(m_data[m_at])) {
            hasParameter = true;
            // The limit is applied at each digit, so a long run of digits can overflow neither the
            // sum nor the later conversion to int.
            parameter = std::min<int64_t>(parameter * 10 + (m_data[m_at] - '0'), 1 << 30);
            ++m_at;
        }
        if (negative)
            parameter = -parameter;
        // Just one blank is taken; a second one is text.
        if (m_at < m_data.size() && m_data[m_at] == ' ')
            ++m_at; // the delimiting blank belongs to the control word
        ControlWord(word, hasParameter, int(parameter));
    }

    void ControlSymbol(char c) {
        // \* uses up the flag, but by then the group is hidden, so the destination word after it
        // needs no lookup.
        const bool groupStart = std::exchange(m_groupStart, false);
        if (c == '*') {
            if (groupStart)
                State().skipped = true; // an optional destination Vaultry doesn't know
            return;
        }
        if (c == '\'') {
            int value = -1;
            // \'e9 gives 14 * 16 + 9 = 233. When two hex digits don't follow, the position stays
            // put and the next bytes are read as ordinary text.
            if (m_at + 1 < m_data.size()) {
                const int high = HexValue(m_data[m_at]);
                const int low = HexValue(m_data[m_at + 1]);
                if (high >= 0 && low >= 0) {
                    value = high * 16 + low;
                    m_at += 2;
                }
            }
            // The whole escape counts as one fallback character, not as four.
            if (value >= 0 && !SkipFallback())
                Byte(static_cast<unsigned char>(value));
            return;
        }
        if (SkipFallback())
            return;
        switch (c) {
        case '\\':
        case '{':
        case '}':
            Byte(static_cast<unsigned char>(c));
            break;
        case '~':
            Char(QChar(0x00A0));
            break;
        case '_':
            Char(QChar(0x2011));
            break;
        // A backslash at a line end works like \par. With CR LF, the CR makes the paragraph here
        // and Run then drops the LF.
        case '\r':
        case '\n':
            Paragraph();
            break;
        default:
            break; // \- (optional hyphen) and symbols Vaultry doesn't know
        }
    }

    void ControlWord(std::string_view word, bool hasParameter, int parameter) {
        const bool groupStart = std::exchange(m_groupStart, false);
        GroupState& state = State();
        // If the bytes were parsed, a brace among them would upset the group stack. A count past
        // the end of the data stops at the end, and a negative one skips nothing.
        if (word == "bin") {
            // Binary data: its bytes are no markup, whatever they look like.
            m_at = std::min(m_data.size(), m_at + size_t(std::max(parameter, 0)));
            return;
        }
        if (groupStart &&
            std::find(std::begin(kSkippedDestinations), std::end(kSkippedDestinations), word) !=
                std::end(kSkippedDestinations)) {
            state.skipped = true;
            return;
        }
        if (state.skipped)
            return;
        if (word == "u") {
            Char(QChar(char16_t(uint16_t(parameter)))); // negative: the upper half
            m_pendingSkip = state.skipAfterUnicode;
            return;
        }
        if (SkipFallback())
            return;

        // \b and \b1 switch the attribute on, \b0 switches it off.
        const auto on = [&] { return !hasParameter || parameter != 0; };
        if (word == "par") {
            Paragraph();
        } else if (word == "line") {
            Char(QChar(QChar::LineSeparator));
        } else if (word == "tab") {
            Char(QChar(u'\t'));
        } else if (word == "b") {
            state.bold = on();
            FormatChanged();
        } else if (word == "i") {
            state.italic = on();
            FormatChanged();
        } else if (word == "ul") {
            state.underline = on();
            FormatChanged();
        } else if (word == "ulnone") {
            state.underline = false;
            FormatChanged();
        } else if (word == "fs") {
            // Without a positive number the size becomes 24 half points, that is 12 points.
            state.halfPoints = hasParameter && parameter > 0 ? parameter : 24;
            FormatChanged();
        } else if (word == "plain") {
            state.bold = state.italic = state.underline = false;
            state.halfPoints = 0;
            FormatChanged();
        } else if (word == "pard") {
            state.tabs.clear();
        } else if (word == "tx" && hasParameter) {
            // \tx1440 is 1440 / 15 = 96 pixels, one inch. The stop counts for the whole paragraph,
            // even when text came before it, since tabs are set at the paragraph's end.
            state.tabs.append(QTextOption::Tab(parameter / kTwipsPerPixel, QTextOption::LeftTab));
        } else if (word == "uc" && hasParameter) {
            state.skipAfterUnicode = std::max(parameter, 0);
        } else if (word == "ansicpg" && hasParameter) {
            // The bytes gathered so far belong to the old code page and must be decoded with it.
            FlushBytes();
            // Any page other than 1252 and 65001 is read as Latin-1.
            m_codePage = parameter == 1252    ? CodePage::Windows1252
                         : parameter == 65001 ? CodePage::Utf8
                                              : CodePage::Latin1;
        } else if (word == "deftab" && hasParameter && parameter > 0) {
            // The option belongs to the document, so the distance holds for all its paragraphs,
            // earlier ones too.
            QTextOption option = m_document.defaultTextOption();
            option.setTabStopDistance(parameter / kTwipsPerPixel);
            m_document.setDefaultTextOption(option);
        } else if (word == "lquote") {
            Char(QChar(0x2018));
        } else if (word == "rquote") {
            Char(QChar(0x2019));
        } else if (word == "ldblquote") {
            Char(QChar(0x201C));
        } else if (word == "rdblquote") {
            Char(QChar(0x201D));
        } else if (word == "bullet") {
            Char(QChar(0x2022));
        } else if (word == "endash") {
            Char(QChar(0x2013));
        } else if (word == "emdash") {
            Char(QChar(0x2014));
        } else if (word == "enspace" || word == "emspace") {
            Char(QChar(u' '));
        }
    }

    // A byte of text, in the document's code page; decoded when the text is flushed.
    void Byte(unsigned char byte) {
        // Once text has appeared, a later word can't turn the group into a hidden destination.
        m_groupStart = false;
        if (State().skipped || SkipFallback())
            return;
        // A UTF-8 character may arrive as several bytes, even as separate \' escapes, so single
        // bytes can't be decoded here.
        m_bytes.push_back(char(byte));
    }

    void Char(QChar c) {
        if (State().skipped)
            return;
        // Earlier bytes are decoded first, or they would end up behind this character.
        FlushBytes();
        m_text.append(c);
    }

    void FlushBytes() {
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
                // 80 maps to table entry 0, U+20AC. Bytes outside 80 to 9F are their own code
                // points: E9 is U+00E9.
                m_text.append(u >= 0x80 && u < 0xA0 ? QChar(kCp1252High[u - 0x80]) : QChar(u));
            }
            break;
        }
        m_bytes.clear();
    }

    // Writes the text gathered so far with the format it was gathered under.
    void FlushText() {
        FlushBytes();
        if (m_text.isEmpty())
            return;
        m_cursor.insertText(m_text, m_format);
        m_text.clear();
    }

    // The character format changes from here on.
    void FormatChanged() {
        // The pending text is written before m_format is replaced, or it would take on the new
        // format.
        FlushText();
        m_format = State().CharFormat();
    }

    void ApplyBlockFormat() {
        QTextBlockFormat block = m_cursor.blockFormat();
        block.setTabPositions(State().tabs);
        m_cursor.setBlockFormat(block);
    }

    void Paragraph() {
        if (State().skipped)
            return;
        // The text and the tabs go to the current block before the new one is inserted. The new
        // block starts with an empty block format and gets its tabs when it ends in turn.
        FlushText();
        ApplyBlockFormat();
        m_cursor.insertBlock(QTextBlockFormat(), m_format);
    }

    // The last paragraph needs no \par: its text and tabs are written here, also when the data
    // breaks off inside a group.
    void Finish() {
        FlushText();
        ApplyBlockFormat();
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
    // The same format as a fresh group's, so text ahead of any formatting word is written
    // correctly.
    QTextCharFormat m_format = GroupState().CharFormat();
};

} // namespace

bool IsRichText(const QByteArray& data) {
    // The signature must be the very first bytes; a blank or a byte order mark before it makes the
    // data plain text.
    return data.startsWith("{\\rtf");
}

void LoadDocument(const QByteArray& data, QTextDocument& document) {
    document.clear();
    // The default is set before parsing, so that \deftab can replace it. 720 / 15 gives 48 pixels.
    QTextOption option = document.defaultTextOption();
    option.setTabStopDistance(720 / kTwipsPerPixel); // rich text's default of half an inch
    document.setDefaultTextOption(option);
    if (!IsRichText(data)) {
        document.setPlainText(QString::fromUtf8(data));
        return;
    }
    RtfParser(data, document).Run();
}

} // namespace vaultry
