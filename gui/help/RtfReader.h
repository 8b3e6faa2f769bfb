// Vaultry's small reader of rich text (RTF), enough for the document of the
// shortcuts window: paragraphs and line breaks, bold, italic,
// underline, font size, tabs and tab stops, the \'hh and \uN escapes and the
// usual typographic symbols. Destination groups that carry no text of the
// document (font and colour tables, style sheet, document info, pictures,
// headers and footers, and every group marked \*) are skipped; other control
// words it doesn't know are ignored. Fonts and colours are left to the desktop.
#pragma once

#include <QByteArray>

class QTextDocument;

namespace vaultry {

// True when the bytes are rich text: they begin with "{\rtf".
[[nodiscard]] bool isRichText(const QByteArray& data);

// Replaces the document's content with the file's bytes: read as rich text when
// isRichText, else shown as plain UTF-8 text (invalid sequences as U+FFFD). Rich
// text that breaks off (an unclosed group, a cut escape) keeps what was read up
// to there. Never throws.
void loadDocument(const QByteArray& data, QTextDocument& document);

} // namespace vaultry
