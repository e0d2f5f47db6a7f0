/*
 * Scales the layout metrics of single widgets and records how test dialogs turn out at a given
 * scale. The DPI manager can reach the scaling and the dump through DpiDiagHooks, with
 * scaleWidgetTree calling the first once per widget and runDialogTestLater the second after a
 * delay. Log lines pass through dpiDiagLine, which depends on the flag installDpiManager reads, so
 * nothing is logged before that call. The PNG snapshot does not depend on the flag.
 */
#include "dovrel/core/screens/DpiDiag.h"

#include "dovrel/core/data/DataRoot.h"
#include "dovrel/core/diag/DiagLog.h"
#include "dovrel/core/screens/DpiManager.h"
#include "dovrel/core/screens/ScreenList.h"
#include "dovrel/core/screens/WindowSnap.h"

#include <QAbstractButton>
#include <QCursor>
#include <QDialog>
#include <QDir>
#include <QFormLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStyle>
#include <QTextEdit>
#include <QWindow>

#include <cmath>

namespace {

// Two decimals are kept even for round values, so 1.5 becomes "1_50" and the file name has a
// single dot, the one before "png".
QString scaleTag(double scale)
{
    return QString::number(scale, 'f', 2).replace(QLatin1Char('.'), QLatin1Char('_'));
}

// An empty result means there is no text to check: dumpTestDialog then skips its clipping test for
// the widget.
QString widgetText(QWidget *w)
{
    if (auto *label = qobject_cast<QLabel *>(w)) {
        return label->text();
    }
    if (auto *button = qobject_cast<QAbstractButton *>(w)) {
        return button->text();
    }
    return QString();
}

// Sets the spacing of every layout below `layout` that has none of its own.
void spaceNestedLayouts(QLayout *layout, int spacing)
{
    for (int i = 0; i < layout->count(); ++i) {
        QLayout *child = layout->itemAt(i) ? layout->itemAt(i)->layout() : nullptr;
        if (!child) {
            continue;
        }
        if (!qobject_cast<QFormLayout *>(child) && child->spacing() < 0) {
            child->setSpacing(spacing);
        }
        // The descent goes on below form layouts and layouts that already have a spacing, since
        // deeper ones may still have none.
        spaceNestedLayouts(child, spacing);
    }
}

} // namespace

void dpiDiagLine(const QString &line)
{
    if (dpiDiagEnabled()) {
        diagLog(DiagCategory::Dpi, line);
    }
}

QString sizeText(const QSize &size)
{
    return QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
}

void scaleLayoutMetrics(double scale, QWidget *widget)
{
    if (!widget || !widget->layout()) {
        return;
    }
    QLayout *layout = widget->layout();
    QStyle *style = widget->style();
    const int ml = style->pixelMetric(QStyle::PM_LayoutLeftMargin, nullptr, widget);
    const int mt = style->pixelMetric(QStyle::PM_LayoutTopMargin, nullptr, widget);
    const int mr = style->pixelMetric(QStyle::PM_LayoutRightMargin, nullptr, widget);
    const int mb = style->pixelMetric(QStyle::PM_LayoutBottomMargin, nullptr, widget);
    // The four margins are compared as one group, so a single margin set by hand keeps all four
    // unscaled. With defaults of 9 and a scale of 1.5 each becomes 14 (13.5 rounded); a second
    // call finds 14 instead of 9 and leaves them, so the scaling does not pile up.
    if (layout->contentsMargins() == QMargins(ml, mt, mr, mb)) {
        layout->setContentsMargins(int(std::lround(ml * scale)), int(std::lround(mt * scale)), int(std::lround(mr * scale)),
                                   int(std::lround(mb * scale)));
    }
    const int vDefault = style->pixelMetric(QStyle::PM_LayoutVerticalSpacing, nullptr, widget);
    const int hDefault = style->pixelMetric(QStyle::PM_LayoutHorizontalSpacing, nullptr, widget);
    // Stays -1 unless a new spacing is set on the outer layout below; nested layouts are then not
    // touched, which is also the case under a form layout.
    int spacing = -1;
    if (auto *form = qobject_cast<QFormLayout *>(layout)) {
        // Each direction of a form is judged by itself. A style may report a spacing that is not
        // positive, and such a value is not scaled.
        if (vDefault > 0 && form->verticalSpacing() == vDefault) {
            form->setVerticalSpacing(int(std::lround(vDefault * scale)));
        }
        if (hDefault > 0 && form->horizontalSpacing() == hDefault) {
            form->setHorizontalSpacing(int(std::lround(hDefault * scale)));
        }
    } else if (layout->spacing() < 0) {
        auto *box = qobject_cast<QBoxLayout *>(layout);
        // Only a vertical box takes the vertical metric; horizontal boxes and other layouts, such
        // as grids, take the horizontal one.
        const bool vertical = box && (box->direction() == QBoxLayout::TopToBottom ||
                                      box->direction() == QBoxLayout::BottomToTop);
        const int def = vertical ? vDefault : hDefault;
        if (def > 0) {
            spacing = int(std::lround(def * scale));
            layout->setSpacing(spacing);
        }
    }
    if (spacing > 0) {
        spaceNestedLayouts(layout, spacing);
    }
}

void placeTestDialog(QDialog *dialog, bool adjustSize)
{
    if (!dialog) {
        return;
    }
    if (adjustSize) {
        // Fitting comes before centring, because a size change afterwards would move the dialog
        // off centre.
        dialog->adjustSize();
    }
    const QList<QScreen *> screens = QGuiApplication::screens();
    bool ok = false;
    const int index = qEnvironmentVariable("DOVREL_DIAG_SCREEN").trimmed().toInt(&ok);
    // An unset or non-numeric variable leaves ok false. The check for an empty list also keeps the
    // at() below from running without a screen. With two screens, 5 selects index 1 and -3 selects
    // index 0.
    if (!ok || screens.isEmpty()) {
        centerDialogOnCursorScreen(dialog);
        return;
    }
    centerDialogOnArea(dialog,
                       screens.at(std::max(0, std::min(index, static_cast<int>(screens.size()) - 1)))->availableGeometry());
}

QString dialogTestPngPath(const QString &name, double scale)
{
    const QString root = dataRoot();
    // The result is not checked here; if the folder cannot be made, the snapshot's save fails and
    // the log shows saved=0.
    QDir().mkpath(root);
    return root + QStringLiteral("/dlgtest_%1_%2.png").arg(name, scaleTag(scale));
}

void dumpTestDialog(const std::shared_ptr<DpiTestDialog> &record)
{
    // The record outlives the dialog, and its QPointer turns null once the dialog is destroyed.
    QDialog *dialog = record ? record->dialog.data() : nullptr;
    if (!dialog) {
        return;
    }
    // Zero means not known yet. A dialog without a native window has no windowHandle and so keeps
    // it, and the diagnostic scale is used instead.
    double scale = 0;
    if (dialog->isWindow() && dialog->windowHandle() && dialog->windowHandle()->screen()) {
        const double dpi = dialog->windowHandle()->screen()->logicalDotsPerInch();
        if (dpi > 0) {
            scale = dpiToScale(dpi);
        }
    }
    if (!(scale > 0)) {
        scale = diagPointScale();
    }
    const QString png = dialogTestPngPath(record->name, scale);
    const bool saved = dialog->grab().save(png, "PNG");
    const QFont font = dialog->font();
    // QFontInfo describes the font really in use, so the pixel size is valid even where the font
    // was set in points, and the reverse.
    dpiDiagLine(QStringLiteral("TEST %1 geo=%2 size=%3 fontPx=%4 fontPt=%5 scale=%6 visible=%7 png=%8 saved=%9")
                    .arg(record->name, formatRectDiag(dialog->geometry()), sizeText(dialog->size()))
                    .arg(QFontInfo(font).pixelSize())
                    .arg(QString::number(QFontInfo(font).pointSizeF(), 'f', 1), QString::number(scale, 'f', 2))
                    .arg(dialog->isVisible() ? 1 : 0)
                    .arg(png)
                    .arg(saved ? 1 : 0));
    for (QWidget *w : dialog->findChildren<QWidget *>()) {
        // Children count as visible only while the dialog itself is, so a hidden dialog yields
        // just the TEST line.
        if (!w->isVisible()) {
            continue;
        }
        // Editors are logged with their font and left out of the clipping test, as their size hint
        // does not follow the text they hold.
        if (w->inherits("QTextEdit") || w->inherits("QLineEdit") || w->inherits("QPlainTextEdit")) {
            dpiDiagLine(QStringLiteral("  TEST-EDITFONT %1 fontPx=%2 fontPt=%3 hint=%4")
                            .arg(QLatin1String(w->metaObject()->className()))
                            .arg(QFontInfo(w->font()).pixelSize())
                            .arg(QString::number(QFontInfo(w->font()).pointSizeF(), 'f', 1),
                                 sizeText(w->sizeHint())));
            continue;
        }
        const QString text = widgetText(w);
        // One pixel of shortfall is tolerated: with a hint of 80, a width of 79 passes and 78 is
        // reported.
        if (!text.isEmpty() && w->width() + 1 < w->sizeHint().width()) {
            QString shown = text.left(24);
            shown.replace(QLatin1Char('\n'), QLatin1Char(' '));
            dpiDiagLine(QStringLiteral("  TEST-CLIPPED %1 text=%2 width=%3 hint=%4")
                            .arg(QLatin1String(w->metaObject()->className()), shown)
                            .arg(w->width())
                            .arg(w->sizeHint().width()));
        }
    }
    // Any non-empty value keeps the dialog open, even "0". Otherwise deletion waits for the event
    // loop, so code still running on the dialog can finish.
    if (qEnvironmentVariable("DOVREL_DIAG_KEEP_DIALOGS").isEmpty()) {
        dialog->close();
        dialog->deleteLater();
    }
}
