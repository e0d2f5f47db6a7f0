/*
 * Logs how the settings centre is laid out at its current scale and saves pictures of it. One call
 * creates and shows a window, and a timer on that window starts the dump 1500 ms later. The dump
 * logs fonts and child widgets, saves a picture of the whole window and then walks through the
 * navigation rows, saving one picture per row. That walk runs the event loop between rows, so
 * widgets held across a wait sit in guarded pointers and are checked again afterwards. The scale
 * recorded on the window becomes a tag in the picture names, which keeps runs at clearly different
 * scales apart.
 */
#include "dovrel/core/screens/DpiSettingsTest.h"

#include "dovrel/core/data/DataRoot.h"
#include "dovrel/core/screens/DpiDiag.h"
#include "dovrel/core/screens/DpiManager.h"
#include "dovrel/core/desktop/SettingsCenter.h"
#include "platform/gui/NestedLoop.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>

namespace {

// Line breaks become spaces so that one widget stays on one log line. A combo box counts as having
// no text when withCombo is false, and so does a widget of another kind; the callers use the empty
// result to filter.
QString settingsTestText(QWidget *w, bool withCombo)
{
    QString text;
    if (auto *label = qobject_cast<QLabel *>(w)) {
        text = label->text();
    } else if (auto *button = qobject_cast<QAbstractButton *>(w)) {
        text = button->text();
    } else if (auto *combo = qobject_cast<QComboBox *>(w); combo && withCombo) {
        text = combo->currentText();
    }
    return text.replace(QLatin1Char('\n'), QLatin1Char(' '));
}

// The dots come on top of the limit: with max 16, a text of 20 characters becomes 16 plus "...",
// while one of exactly 16 stays whole.
QString cutText(const QString &text, int max)
{
    return text.size() > max ? text.left(max) + QStringLiteral("...") : text;
}

// Two decimals with the dot replaced, for use inside a file name: 1.5 gives "1_50".
QString settingsTestTag(double scale)
{
    return QString::number(scale, 'f', 2).replace(QLatin1Char('.'), QLatin1Char('_'));
}

// Keeps events flowing for at least `ms` milliseconds, so layouts and repaints can finish while
// the caller waits. Handlers run in here and may delete widgets, so a caller has to check its
// pointers again afterwards.
void processFor(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

// Does nothing unless the window has both a list named navList and a stacked widget. Row changes
// go through the list, so the window's own handling switches the page as it would for a user.
void dumpSettingsPages(QWidget *shown, const QString &tag)
{
    // The events let through between the pages may delete the window (the
    // settings centre opened anew) or end the program: the walk stops then.
    const QPointer<QWidget> window(shown);
    const QPointer<QListWidget> nav = shown->findChild<QListWidget *>(QStringLiteral("navList"));
    const QPointer<QStackedWidget> stack = shown->findChild<QStackedWidget *>();
    if (!nav || !stack) {
        return;
    }
    const QString root = dataRoot();
    for (int row = 0; row < nav->count(); ++row) {
        nav->setCurrentRow(row);
        processFor(220);
        // Guards the rest of this pass and the nav->count() of the next loop test, which use the
        // pointers without further checks.
        if (!window || !nav || !stack || platform::programEnding()) {
            return;
        }
        QWidget *page = stack->currentWidget();
        auto *area = qobject_cast<QScrollArea *>(page);
        // For a scroll area the hint of its content is taken, because the area's own hint does not
        // tell how tall the content wants to be. -1 stands for no page or an area without content.
        int hint = -1;
        if (page) {
            hint = area ? (area->widget() ? area->widget()->sizeHint().height() : -1) : page->sizeHint().height();
        }
        // -1 means the page does not scroll by itself. For a scroll area, 0 means the content
        // fits, and a larger number is the height that does not: content of 700 in a viewport of
        // 600 gives 100.
        int sbMax = -1;
        if (area) {
            sbMax = area->verticalScrollBar() ? area->verticalScrollBar()->maximum() : -2;
        }
        const QListWidgetItem *item = nav->item(row);
        dpiDiagLine(QStringLiteral("TEST settings page[%1] %2 hint_h=%3 size=%4x%5 dialog=%6x%7 sbMax=%8")
                        .arg(row)
                        .arg(item ? item->text() : QString::number(row))
                        .arg(hint)
                        .arg(page ? page->width() : -1)
                        .arg(page ? page->height() : -1)
                        .arg(window->width())
                        .arg(window->height())
                        .arg(sbMax));
        if (page) {
            for (QWidget *w : page->findChildren<QWidget *>()) {
                const QString text = cutText(settingsTestText(w, false), 16);
                const char *cls = w->metaObject()->className();
                // Widgets without text and object name are left out, except group boxes and
                // frames. The class name must match exactly, so an unnamed subclass of QFrame is
                // left out too.
                if (text.isEmpty() && w->objectName().isEmpty() && qstrcmp(cls, "QGroupBox") != 0
                    && qstrcmp(cls, "QFrame") != 0) {
                    continue;
                }
                // QFontInfo reports the pixel size in use even for a font set in points, where
                // QFont::pixelSize() would be -1.
                const QFont font = w->font();
                dpiDiagLine(QStringLiteral("  S-PAGE[%1] %2 name=%3 text=%4 size=%5 hint=%6 fontPx=%7 fmH=%8 pt=%9")
                                .arg(row)
                                .arg(QLatin1String(cls), w->objectName(), text, sizeText(w->size()),
                                     sizeText(w->sizeHint()))
                                .arg(QFontInfo(font).pixelSize())
                                .arg(QFontMetrics(font).height())
                                .arg(font.pointSizeF()));
            }
        }
        // Each picture shows the whole window with this page selected; tag 1_50 and row 2 give
        // settings_diag_1_50_p2.png.
        const QString path = root + QStringLiteral("/settings_diag_%1_p%2.png").arg(tag).arg(row);
        if (!window->grab().save(path)) {
            dpiDiagLine(QStringLiteral("TEST settings page png FAILED ") + path);
        }
    }
    nav->setCurrentRow(0);
    QCoreApplication::processEvents();
    dpiDiagLine(QStringLiteral("TEST settings pages png dir=%1 tag=%2").arg(root, tag));
}

void dumpSettingsWindow(QWidget *window)
{
    // A window without the property reads as 0, which also makes the picture tag 0_00.
    const double scale = window->property("dvdpi_scale").toDouble();
    const QFont font = window->font();
    dpiDiagLine(QStringLiteral("TEST settings geo=%1 size=%2x%3 scale=%4 fontPx=%5 fontPt=%6")
                    .arg(formatRectDiag(window->geometry()))
                    .arg(window->width())
                    .arg(window->height())
                    .arg(scale)
                    .arg(font.pixelSize())
                    .arg(font.pointSizeF()));
    dpiDiagLine(QStringLiteral("TEST settings font pixel=%1 pt=%2 family=%3 fmHeight=%4")
                    .arg(font.pixelSize())
                    .arg(font.pointSizeF())
                    .arg(font.family())
                    .arg(QFontMetrics(font).height()));
    int lines = 0;
    bool sampled = false;
    const QList<QWidget *> children = window->findChildren<QWidget *>();
    for (QWidget *w : children) {
        auto *label = qobject_cast<QLabel *>(w);
        // Only the first visible label with text is sampled. Its pixel or point size is -1,
        // depending on which of the two the font was set with.
        if (!sampled && label && label->isVisible() && !label->text().isEmpty()) {
            sampled = true;
            dpiDiagLine(QStringLiteral("  S-FONT %1 pixel=%2 pt=%3 fmHeight=%4 hint=%5")
                            .arg(label->text().left(12))
                            .arg(label->font().pixelSize())
                            .arg(label->font().pointSizeF())
                            .arg(QFontMetrics(label->font()).height())
                            .arg(sizeText(label->sizeHint())));
        }
    }
    for (QWidget *w : children) {
        const QString text = cutText(settingsTestText(w, true), 20);
        // Drops plain QWidgets that have no name, text or children; a nameless container with
        // children is still logged.
        if (qstrcmp(w->metaObject()->className(), "QWidget") == 0 && w->objectName().isEmpty() && text.isEmpty()
            && w->children().isEmpty()) {
            continue;
        }
        // Only logged widgets count towards the limit, so the closing line appears only when a
        // 221st would follow.
        if (lines == 220) {
            dpiDiagLine(QStringLiteral("  ... (more children omitted)"));
            break;
        }
        dpiDiagLine(QStringLiteral("  S-CHILD %1 name=%2 text=%3 size=%4 hint=%5 fontPx=%6 vis=%7")
                        .arg(QLatin1String(w->metaObject()->className()), w->objectName(), text,
                             sizeText(w->size()), sizeText(w->sizeHint()))
                        .arg(QFontInfo(w->font()).pixelSize())
                        .arg(w->isVisible() ? 1 : 0));
        ++lines;
    }
    const QString tag = settingsTestTag(scale);
    const QString path = dataRoot() + QStringLiteral("/settings_diag_%1.png").arg(tag);
    const QPixmap shot = window->grab();
    if (shot.save(path)) {
        dpiDiagLine(QStringLiteral("TEST settings png=%1 %2").arg(path, sizeText(shot.size())));
    } else {
        dpiDiagLine(QStringLiteral("TEST settings png save FAILED"));
    }
    // Comes after all other uses of the window, because the walk runs the event loop and the
    // window may be gone when it returns.
    dumpSettingsPages(window, tag);
    QTimer::singleShot(900, qApp, [] { dpiDiagLine(QStringLiteral("TEST settings history dlg not found")); });
    dpiDiagLine(QStringLiteral("TEST settings left open for external close test"));
}

} // namespace

void runSettingsCentreTest()
{
    ISettingsCenter *center = settingsCenter();
    if (!center) {
        dpiDiagLine(QStringLiteral("TEST settings: not available in this build"));
        return;
    }
    QWidget *window = center->create();
    if (!window) {
        return;
    }
    const QPoint cursor = QCursor::pos();
    // The size before show can be compared with the one the delayed dump logs.
    dpiDiagLine(QStringLiteral("TEST settings open cursor=%1,%2 before show %3")
                    .arg(cursor.x())
                    .arg(cursor.y())
                    .arg(sizeText(window->size())));
    center->show(window);
    QPointer<QWidget> guard(window);
    // With the window as context object the timer is dropped if the window is destroyed first.
    QTimer::singleShot(1500, window, [guard] {
        if (guard) {
            dumpSettingsWindow(guard);
        }
    });
}
