/*
 * Turns a note's rich-text document into plain text or Markdown. For Markdown the document is
 * walked block by block and each block fragment by fragment: a picture becomes an image link,
 * while text is escaped, has its icon glyphs replaced and is then wrapped in the marks of its
 * format. The plain-text path puts placeholders for pictures and icon glyphs and writes the file
 * itself; the Markdown path only returns the text, so saving it is left to the caller.
 */
#include "dovrel/notes/NoteExport.h"

#include "dovrel/core/base/ChosenFile.h"
#include "dovrel/notes/NoteImages.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextList>

#include <algorithm>
#include <climits>

namespace {

struct NoteExportTexts {
    Q_DECLARE_TR_FUNCTIONS(NoteExport)
};

// True for the private use area of Unicode, whose code points have no standard meaning and show as
// icons only with a matching font.
bool isIconGlyph(QChar c)
{
    return c.unicode() >= 0xE000 && c.unicode() <= 0xF8FF;
}

// The Markdown wrappers of a character format around `core`, innermost first.
QString wrapEmphasis(QString core, const QTextCharFormat &format)
{
    if (format.isAnchor() && !format.anchorHref().isEmpty()) {
        core = QStringLiteral("[%1](%2)").arg(core, format.anchorHref());
    }
    const bool foreground = format.hasProperty(QTextFormat::ForegroundBrush);
    const bool background = format.hasProperty(QTextFormat::BackgroundBrush);
    if (foreground || background) {
        QString style;
        if (foreground) {
            style += QStringLiteral("color:%1;").arg(format.foreground().color().name());
        }
        if (background) {
            style += QStringLiteral("background-color:%1;").arg(format.background().color().name());
        }
        core = QStringLiteral("<span style=\"%1\">%2</span>").arg(style, core);
    }
    if (format.fontUnderline()) {
        core = QStringLiteral("<u>%1</u>").arg(core);
    }
    if (format.fontStrikeOut()) {
        core = QStringLiteral("~~%1~~").arg(core);
    }
    // Italic goes inside bold, so a word "a" with both becomes *a* here and ***a*** below.
    if (format.fontItalic()) {
        core = QStringLiteral("*%1*").arg(core);
    }
    if (format.hasProperty(QTextFormat::FontWeight) && format.fontWeight() > 74) {
        core = QStringLiteral("**%1**").arg(core);
    }
    return core;
}

} // namespace

// A run of adjacent glyphs gives a single placeholder: two glyphs, "a" and one more glyph become
// "[icon]a[icon]".
QString iconRunsToPlaceholder(const QString &text)
{
    QString out;
    out.reserve(text.size());
    bool inRun = false;
    for (const QChar c : text) {
        if (isIconGlyph(c)) {
            if (!inRun) {
                out += QStringLiteral("[icon]");
            }
            inRun = true;
        } else {
            out += c;
            inRun = false;
        }
    }
    return out;
}

QString escapeMarkdownText(const QString &text)
{
    QString out;
    out.reserve(text.size() + 8);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '*':
        case '[':
        case '\\':
        case ']':
        case '`':
            out += QLatin1Char('\\');
            out += c;
            break;
        // An entity keeps typed text from being read as an HTML tag; "a*b<c" comes out as
        // "a\*b&lt;c".
        case '<':
            out += QStringLiteral("&lt;");
            break;
        default:
            out += c;
        }
    }
    return out;
}

bool writeTextFile(const QString &filePath, const QString &text, QString *errorText)
{
    // The file the user chose: written through a link of theirs, never waiting on a pipe.
    return writeChosenFile(filePath, text.toUtf8(), errorText);
}

bool exportNotePlainText(const QString &filePath, const QTextDocument *document, QString *errorText)
{
    if (!document) {
        return false;
    }
    QString text = document->toPlainText();
    // Qt keeps one object replacement character in the plain text for each inline picture.
    text.replace(QChar(QChar::ObjectReplacementCharacter), NoteExportTexts::tr("[图片]"));
    return writeTextFile(filePath, iconRunsToPlaceholder(text), errorText);
}

QString fragmentToMarkdown(const QTextFragment &fragment, const QString &exportDir)
{
    const QTextCharFormat format = fragment.charFormat();
    if (format.isImageFormat()) {
        return QStringLiteral("![%1](%2)")
            .arg(NoteExportTexts::tr("图片"), exportImageLink(format.toImageFormat().name(), exportDir));
    }
    QString text = fragment.text();
    if (text.isEmpty()) {
        return QString();
    }
    // Two spaces before a newline are Markdown's hard line break, which keeps a soft break inside
    // its paragraph.
    text.replace(QChar(QChar::LineSeparator), QStringLiteral("  \n"));
    // Escaping has to come first, or the brackets of the "[icon]" placeholder would be escaped as
    // well.
    text = iconRunsToPlaceholder(escapeMarkdownText(text));

    QString leading;
    QString core = text;
    QString trailing;
    // Markdown ignores emphasis marks that have a space just inside them, so outer spaces are
    // moved out: a bold " hi " becomes " **hi** ".
    if (!text.contains(QLatin1Char('\n'))) {
        int start = 0;
        while (start < text.size() && text.at(start).isSpace()) {
            ++start;
        }
        int end = text.size();
        while (end > start && text.at(end - 1).isSpace()) {
            --end;
        }
        leading = text.left(start);
        core = text.mid(start, end - start);
        trailing = text.mid(end);
    }
    // Text of spaces alone ends up wholly in the leading part; wrapping the empty core would leave
    // stray marks such as "****".
    if (core.isEmpty()) {
        return leading + trailing;
    }
    return leading + wrapEmphasis(core, format) + trailing;
}

QString noteToMarkdown(const QTextDocument *document, const QString &exportDir)
{
    if (!document) {
        return QString();
    }
    // The smallest list indent of the whole note counts as depth 0, so lists with indents 2 and 3
    // are written with 0 and 2 spaces. Without a list the value stays INT_MAX and is not used.
    int smallestIndent = INT_MAX;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        if (const QTextList *list = block.textList()) {
            smallestIndent = std::min(smallestIndent, list->format().indent());
        }
    }
    QString out;
    bool previousWasItem = false;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        QString line;
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            if (it.fragment().isValid()) {
                line += fragmentToMarkdown(it.fragment(), exportDir);
            }
        }
        const QTextList *list = block.textList();
        if (!line.isEmpty() && list) {
            const int depth = std::max(0, list->format().indent() - smallestIndent);
            out += QString(2 * depth, QLatin1Char(' ')) + QStringLiteral("- ") + line + QLatin1Char('\n');
            previousWasItem = true;
        } else if (!line.isEmpty()) {
            // The blank line ends the list; without it Markdown would read this paragraph as a
            // continuation of the last item.
            if (previousWasItem) {
                out += QLatin1Char('\n');
            }
            out += line + QStringLiteral("\n\n");
            previousWasItem = false;
        } else {
            // A block without text, even an empty list item, writes no line of its own and only
            // closes a list before it.
            if (previousWasItem) {
                out += QLatin1Char('\n');
            }
            previousWasItem = false;
        }
    }
    // Repeated because one pass can leave three newlines behind: four become three, and the next
    // pass makes them two.
    while (out.contains(QStringLiteral("\n\n\n"))) {
        out.replace(QStringLiteral("\n\n\n"), QStringLiteral("\n\n"));
    }
    while (out.endsWith(QLatin1Char('\n'))) {
        out.chop(1);
    }
    return out;
}
