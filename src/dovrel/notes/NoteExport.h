#pragma once
// A note's rich text as a plain-text or Markdown file (UTF-8 without a byte
// order mark, "\n" line ends). Pictures become "[图片]" in plain text and image
// links in Markdown; runs of icon-font glyphs (private use area U+E000 to
// U+F8FF) become "[icon]". GUI thread only.
#include <QString>

class QTextDocument;
class QTextFragment;

// Writes the document's plain text. False for a null document or a failed write.
bool exportNotePlainText(const QString &filePath, const QTextDocument *document, QString *errorText = nullptr);

// Creates or empties the file the user chose and writes the text as UTF-8
// (writeChosenFile: through a link of theirs, never waiting on a pipe); false
// with the reason when it cannot be opened or fully written.
bool writeTextFile(const QString &filePath, const QString &text, QString *errorText = nullptr);

// The document as Markdown: one paragraph per block, list items as "- " lines
// indented by two blanks per level, character emphasis, links and colours;
// picture links point into `exportDir` (the folder of the file written). No
// final line feed.
QString noteToMarkdown(const QTextDocument *document, const QString &exportDir);

// One run of text or one picture as Markdown; emphasis marks hug the words.
QString fragmentToMarkdown(const QTextFragment &fragment, const QString &exportDir);

// A backslash before * [ \ ] and `, and "<" written as "&lt;".
QString escapeMarkdownText(const QString &text);

// Each run of private-use characters replaced by one "[icon]".
QString iconRunsToPlaceholder(const QString &text);
