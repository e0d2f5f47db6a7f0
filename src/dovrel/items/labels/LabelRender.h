#pragma once
// Desktop item labels rendered the way the shell draws them: the icon-title
// font, word-wrapped and centred, cut with an ellipsis, with a soft dark
// shadow. One label becomes one 32-bit image with alpha. GUI thread only
// (the default style is a process-wide static without a lock).
#include <QColor>
#include <QFont>
#include <QImage>
#include <QSize>
#include <QString>

struct LabelStyle {
    QColor textColor = Qt::white;
    QColor shadowColor = Qt::black;
    bool shadowOn = true;
    int shadowOffset = 1; // pixels right and down
    int shadowBlur = 2;   // blur passes, and the margin kept around the text
    int shadowOpacity = 255;
    int textGamma = 200;  // exponent x 100 applied to the glyph coverage
    int shadowGamma = 35; // exponent x 100 applied to the blurred shadow (1..99)
};

// The default style, made on first use; the shadow follows the user's
// "ListviewShadow" value (0 turns it off), read once.
const LabelStyle &defaultLabelStyle();

// The font labels are drawn with: pixel height from the font's pixel size,
// else from its point size at the screen's vertical DPI, else 12; weight
// snapped to normal, semi-bold or bold; the family, else the system font's,
// else "Microsoft YaHei". Grey-scale antialiased.
QFont iconTitleHFont(const QFont &font);

// The shadow blur of an 8-bit mask: `passes` times a 1-2-1 filter across,
// then down, edges repeating. `out` and `src` hold width x height bytes.
void blurMask(const unsigned char *src, unsigned char *out, int width, int height, int passes);

// One label with its shadow on a canvas of (w + 2b + o) x (h + 2b + o) pixels
// (b the blur, o the offset while the shadow is on); the text starts b pixels
// in. Null for an empty text or a size that is not positive.
QImage renderLabelImage(const QString &text, const QSize &size, const QFont &font, const LabelStyle &style);

namespace labelrender_detail {
// Drops the default style and the screen DPI so that they are read again (tests).
void resetDefaultLabelStyle();
} // namespace labelrender_detail
