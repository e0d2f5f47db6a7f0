/*
 * A transparent child widget is laid over the focused control and paints the ring there. An
 * application-wide event filter decides when: focus and key events switch a keyboard flag on,
 * mouse and touch events switch it off, and QApplication's focusChanged then moves or hides the
 * ring according to that flag. The ring is a child of the control it marks, so it moves and dies
 * with that control, and the filter holds it through a QPointer. It is built anew when the focus
 * reaches a different control.
 */
#include "platform/gui/FocusRing.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QKeySequenceEdit>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTextEdit>
#include <QVariant>
#include <QWidget>

#include <algorithm>

namespace platform {

namespace {

const char kOptOutProperty[] = "dvNoFocusRing";
const char kRingName[] = "dvFocusRing";

// qobject_cast also accepts subclasses, so custom buttons or editors derived from these classes
// count as controls.
bool isControl(const QWidget *w)
{
    return qobject_cast<const QAbstractButton *>(w) || qobject_cast<const QLineEdit *>(w) ||
           qobject_cast<const QAbstractSpinBox *>(w) || qobject_cast<const QComboBox *>(w) ||
           qobject_cast<const QAbstractSlider *>(w) || qobject_cast<const QAbstractItemView *>(w) ||
           qobject_cast<const QTextEdit *>(w) || qobject_cast<const QPlainTextEdit *>(w) ||
           qobject_cast<const QKeySequenceEdit *>(w) || qobject_cast<const QTabBar *>(w);
}

// Where the ring goes on `control`: all round it, but on a check or radio
// box with a label only round the label, so that it never crosses the box's
// own indicator at its left edge.
QRect ringRect(const QWidget *control)
{
    const auto *button = qobject_cast<const QAbstractButton *>(control);
    const bool radio = qobject_cast<const QRadioButton *>(control) != nullptr;
    if (!button || (!radio && !qobject_cast<const QCheckBox *>(control)) || button->text().isEmpty()) {
        return control->rect();
    }
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    option.icon = button->icon();
    option.iconSize = button->iconSize();
    QStyle *style = button->style();
    const QRect indicator =
        style->subElementRect(radio ? QStyle::SE_RadioButtonIndicator : QStyle::SE_CheckBoxIndicator, &option, button);
    const QRect label =
        style->subElementRect(radio ? QStyle::SE_RadioButtonFocusRect : QStyle::SE_CheckBoxFocusRect, &option, button);
    // Over the style's own focus frame round the label, so that only one
    // mark shows.
    QRect ring = label.adjusted(-1, -1, 1, 1) & control->rect();
    // right() is the last column inside the indicator: if that is 15, the ring starts at 17 or
    // later and column 16 stays free.
    ring.setLeft(std::max(ring.left(), indicator.right() + 2));
    // A label area under 12 by 8 pixels is too small for a readable ring, so the whole control is
    // framed instead.
    return ring.width() >= 12 && ring.height() >= 8 ? ring : control->rect();
}

// The frame itself: two pixels of a blue that reads on light and dark
// windows, with a one-pixel light edge inside that keeps it apart from a dark
// control's own border.
class RingFrame : public QWidget {
public:
    explicit RingFrame(QWidget *control)
        : QWidget(control)
    {
        setObjectName(QLatin1String(kRingName));
        // The ring covers the control, so clicks must pass through it to reach the control.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setAttribute(Qt::WA_TranslucentBackground);
        setFocusPolicy(Qt::NoFocus);
        follow();
    }

    void follow()
    {
        // The geometry is in the control's own coordinates, and raise() lifts the ring above the
        // control's other children.
        if (QWidget *control = parentWidget()) {
            setGeometry(ringRect(control));
            raise();
        }
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The corners shrink with small controls: at 100 by 20 pixels the radius is min(6, 20 / 4)
        // = 5 and the inner line gets 3.
        const qreal radius = std::min<qreal>(6.0, std::min(width(), height()) / 4.0);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(53, 132, 228), 2.0));
        // A pen is centred on its path, so moving the path in by one pixel keeps the whole
        // two-pixel line inside the widget. The light line at 2.5 then fills the third pixel.
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), radius, radius);
        p.setPen(QPen(QColor(255, 255, 255, 150), 1.0));
        p.drawRoundedRect(QRectF(rect()).adjusted(2.5, 2.5, -2.5, -2.5), std::max<qreal>(0, radius - 2),
                          std::max<qreal>(0, radius - 2));
    }
};

class FocusRingFilter : public QObject {
public:
    explicit FocusRingFilter(QObject *parent)
        : QObject(parent)
    {
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) { moveTo(now); });
    }

    // The ring's parent is a control, not this filter, so it has to be deleted here. If the
    // control has already taken it along, the pointer is null and nothing happens.
    ~FocusRingFilter() override { delete ring_.data(); }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::FocusIn: {
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
            // Any other reason, such as a window being activated or a pop-up closing, leaves the
            // flag as it was.
            if (reason == Qt::MouseFocusReason) {
                keyboard_ = false;
            } else if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
                       reason == Qt::ShortcutFocusReason) {
                keyboard_ = true;
            }
            break;
        }
        case QEvent::MouseButtonPress:
        case QEvent::TouchBegin:
            // Working with the mouse: the click shows where it went.
            keyboard_ = false;
            hide();
            break;
        case QEvent::KeyPress: {
            const int key = static_cast<QKeyEvent *>(event)->key();
            // The filter sees the key before the focused widget does. The ring first appears on
            // the present control; if the key then moves the focus, focusChanged takes the ring
            // along.
            if ((key == Qt::Key_Tab || key == Qt::Key_Backtab) && !keyboard_) {
                keyboard_ = true;
                moveTo(QApplication::focusWidget());
            }
            break;
        }
        case QEvent::Resize:
        case QEvent::ChildAdded:
            // A child added later would lie above the ring, so the ring is raised again. Its own
            // resize events are sent to the ring and not to its parent, so follow() does not
            // trigger itself.
            if (ring_ && watched == ring_->parentWidget()) {
                ring_->follow();
            }
            break;
        default:
            break;
        }
        return false;
    }

    // The focus reason arrives with the focus-in event, before focusChanged.
    void moveTo(QWidget *now)
    {
        if (!now || !takesFocusRing(now) || !keyboard_) {
            hide();
            return;
        }
        // Deleting the ring clears the QPointer, and the next test then builds one on the new
        // control. On the same control the hidden ring is used again.
        if (ring_ && ring_->parentWidget() != now) {
            delete ring_.data();
        }
        if (!ring_) {
            ring_ = new RingFrame(now);
        }
        ring_->follow();
        ring_->show();
    }

    void hide()
    {
        if (ring_) {
            ring_->hide();
        }
    }

    QWidget *ringOf(const QWidget *w) const
    {
        return ring_ && ring_->parentWidget() == w && ring_->isVisible() ? ring_.data() : nullptr;
    }

private:
    QPointer<RingFrame> ring_;
    bool keyboard_ = false; // until the first key that moves the focus
};

QPointer<FocusRingFilter> &installedFocusRing()
{
    static QPointer<FocusRingFilter> filter;
    return filter;
}

} // namespace

void installFocusRing()
{
    if (installedFocusRing() || !qApp) {
        return;
    }
    installedFocusRing() = new FocusRingFilter(qApp);
    qApp->installEventFilter(installedFocusRing());
}

void uninstallFocusRing()
{
    if (installedFocusRing()) {
        qApp->removeEventFilter(installedFocusRing());
        delete installedFocusRing().data();
    }
}

bool takesFocusRing(const QWidget *widget)
{
    // The focus policy must include Tab: a control that takes the focus by click alone gets no
    // ring.
    if (!widget || widget->isWindow() || !(widget->focusPolicy() & Qt::TabFocus) || !isControl(widget)) {
        return false;
    }
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (w->property(kOptOutProperty).toBool()) {
            return false;
        }
        // The search for the opt-out includes the window itself but stops there, so an opt-out on
        // a main window does not reach the dialogs it owns.
        if (w->isWindow()) {
            break;
        }
    }
    return true;
}

void optOutOfFocusRing(QWidget *widget)
{
    if (widget) {
        // The property is read when the ring is next placed; setting it does not hide a ring
        // already shown.
        widget->setProperty(kOptOutProperty, true);
    }
}

QWidget *focusRingOf(const QWidget *widget)
{
    return installedFocusRing() ? installedFocusRing()->ringOf(widget) : nullptr;
}

} // namespace platform
