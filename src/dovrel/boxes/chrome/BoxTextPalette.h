#pragma once
// The colours of a box's own texts (tab names, the current tab's name, the
// title, the hint over an empty tab) and of its tab fills, chosen for the
// colour the box shows under them so that every text keeps a contrast of at
// least 4.5:1 (WCAG's bar for body text). Pure functions; any thread.
#include <QColor>

class QImage;

// WCAG's relative luminance (0 black .. 1 white) of the colour's RGB.
double relativeLuminance(const QColor &colour);
// WCAG's contrast ratio of two opaque colours: 1 .. 21.
double contrastRatio(const QColor &a, const QColor &b);
// `top` with its alpha over the opaque `below`; the result is opaque.
QColor compositeOver(const QColor &top, const QColor &below);
// The mean colour of an image's pixels (black for an empty image).
QColor meanColour(const QImage &image);

// The contrast every box text keeps over what it is drawn on.
constexpr double kBoxTextContrast = 4.5;
// The faint fill of the title bar's search field while it has no focus.
extern const QColor kBoxSearchFieldFill;

struct BoxTextPalette {
    QColor text;         // tab names (opaque)
    QColor activeText;   // the current tab's name (opaque)
    QColor title;        // the title, on the bare box (opaque)
    QColor hint;         // the hint over an empty tab (may be translucent)
    QColor fieldText;    // the search typed into the unfocused search field (opaque)
    QColor fieldHint;    // its placeholder and a count without hits (may be translucent)
    QColor normalFill;   // tab fills, drawn over the box (translucent)
    QColor hoverFill;
    QColor selectedFill;
    bool darkText = false; // dark texts on a light box
};

// The palette for texts over a box that shows the opaque `background`: white
// tab names with a yellow current tab where they keep the contrast over every
// tab fill, otherwise near-black ones with a dark blue current tab; the tab
// fills are dropped only where neither keeps it over them. The title and the
// hint on the bare box, and the search field's texts on its fill, take white
// or black, whichever stands out more; hints as faint as the contrast allows.
BoxTextPalette boxTextPalette(const QColor &background);
