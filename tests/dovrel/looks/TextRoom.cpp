/*
 * Walks a widget tree and lists the texts that have less room than they need to be painted whole.
 * Each visited widget goes to a check for its kind, which asks the widget's own style and font
 * metrics how much room the text needs and compares that with the current geometry. Checks that
 * return the text they measured lead to a second look at whether an ancestor clips the widget; tab
 * bars and item views report entry by entry instead. Findings gather as readable lines in one
 * shared list. Nothing here shows, resizes or lays out a widget, so the geometry must be settled
 * before the call.
 */
#include "TextRoom.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOption>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QToolButton>

#include <algorithm>

namespace textroom {
namespace {

// Shortfalls up to these many pixels are rounding, not cut text.
constexpr int kWidthSlack = 1;
// The comparisons are strict: a label 20 px high whose text needs 22 passes, one that needs 23 is
// reported.
constexpr int kHeightSlack = 2;
// Views with more rows are measured on their first rows only.
constexpr int kMaxRows = 300;

// Opens the protected option builders of the standard classes. Through
// pointers to their members, taken here where they are accessible: the
// objects are plain tab bars and delegates, never of these types.
struct OpenTabBar : QTabBar {
    // The bar may be of a derived class: a call through a member pointer still dispatches
    // virtually, so an overridden size hint is the one measured.
    static QSize tabSizeHintOf(const QTabBar *bar, int index)
    {
        // The function is declared in QTabBar, so the pointer has type "member of QTabBar"
        // although it is named through OpenTabBar. That is why it can be applied to a plain bar
        // without a cast.
        return (bar->*(&OpenTabBar::tabSizeHint))(index);
    }
    // Fills the option with the text as the bar would paint it, already shortened if the tab is
    // too narrow; checkTabBar relies on that.
    static void initStyleOptionOf(const QTabBar *bar, QStyleOptionTab *option, int index)
    {
        (bar->*(&OpenTabBar::initStyleOption))(option, index);
    }
};
// Same technique as OpenTabBar, for the option a delegate prepares before it paints a row.
struct OpenDelegate : QStyledItemDelegate {
    static void initStyleOptionOf(const QStyledItemDelegate *delegate, QStyleOptionViewItem *option,
                                  const QModelIndex &index)
    {
        (delegate->*(&OpenDelegate::initStyleOption))(option, index);
    }
};

// The text as painted: "&x" shows "x", "&&" shows "&".
QString shownText(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        // Skips one ampersand and takes the next character as it is, so "Save && &Quit" becomes
        // "Save & Quit". An ampersand at the very end has nothing to mark and stays.
        if (text.at(i) == QLatin1Char('&') && i + 1 < text.size()) {
            ++i;
        }
        out.append(text.at(i));
    }
    return out;
}

// Width of the widest line, since lines stand below each other and do not add up: lines of 40 and
// 70 px give 70. Empty text gives 0.
int textWidth(const QFontMetrics &fm, const QString &text)
{
    int widest = 0;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        widest = std::max(widest, fm.horizontalAdvance(line));
    }
    return widest;
}

// Class name, followed by the object name if there is one, as in "QLabel#title".
QString describe(const QWidget *w)
{
    QString name = QString::fromLatin1(w->metaObject()->className());
    if (!w->objectName().isEmpty()) {
        name += QLatin1Char('#') + w->objectName();
    }
    return name;
}

// Holds the root and the findings for one run. The caller passes in every widget, since visit()
// does not descend by itself.
class Finder {
public:
    explicit Finder(QWidget *root) : root_(root) {}

    // In visiting order. One widget can add several lines, for example one for width and one for
    // height.
    QStringList problems;

    void visit(QWidget *w)
    {
        // Visibility is judged relative to the root, so a root that is not on screen can still be
        // measured. Dialogs and popups that are children of the tree but windows of their own are
        // left out.
        if (w != root_ && (!w->isVisibleTo(root_) || w->window() != root_->window())) {
            return;
        }
        if (w->width() <= 0 || w->height() <= 0) {
            return;
        }
        // Stays empty when the widget shows no text to measure, or when its entries are reported
        // one by one; the clipping check is then skipped.
        QString text;
        if (auto *label = qobject_cast<QLabel *>(w)) {
            text = checkLabel(label);
        } else if (auto *button = qobject_cast<QPushButton *>(w)) {
            text = checkPushButton(button);
        } else if (auto *check = qobject_cast<QCheckBox *>(w)) {
            text = checkIndicatorButton(check, QStyle::SE_CheckBoxContents);
        } else if (auto *radio = qobject_cast<QRadioButton *>(w)) {
            text = checkIndicatorButton(radio, QStyle::SE_RadioButtonContents);
        } else if (auto *tool = qobject_cast<QToolButton *>(w)) {
            text = checkToolButton(tool);
        } else if (auto *group = qobject_cast<QGroupBox *>(w)) {
            text = checkGroupBox(group);
        } else if (auto *combo = qobject_cast<QComboBox *>(w)) {
            text = checkComboBox(combo);
        } else if (auto *tabs = qobject_cast<QTabBar *>(w)) {
            checkTabBar(tabs);
        } else if (auto *view = qobject_cast<QAbstractItemView *>(w)) {
            checkItemView(view);
        }
        if (!text.isEmpty()) {
            checkNotCutOff(w, text);
        }
    }

private:
    // Only the first 60 characters of the text are quoted, to keep a long paragraph from swamping
    // the line.
    void report(const QWidget *w, const QString &text, const char *what, int need, int room)
    {
        problems << QStringLiteral("%1 \"%2\": %3 needs %4 px, has %5 px")
                        .arg(describe(w), text.left(60), QLatin1String(what))
                        .arg(need)
                        .arg(room);
    }

    QString checkLabel(QLabel *label)
    {
        // A label showing a picture or a movie has no text to measure.
        if (label->text().isEmpty() || !label->pixmap(Qt::ReturnByValue).isNull() || label->movie()) {
            return QString();
        }
        const QString text = label->text();
        if (label->wordWrap()) {
            // Wrapped text adapts to the width it is given, so only the height can fall short.
            const int need = label->heightForWidth(label->width());
            if (need > label->height() + kHeightSlack) {
                report(label, text, "height", need, label->height());
            }
        } else {
            // The size hint covers the label's margins as well as its text, so it is compared with
            // the whole widget and not with an inner rectangle.
            const QSize need = label->sizeHint();
            if (need.width() > label->width() + kWidthSlack) {
                report(label, text, "width", need.width(), label->width());
            }
            if (need.height() > label->height() + kHeightSlack) {
                report(label, text, "height", need.height(), label->height());
            }
        }
        return text;
    }

    QString checkPushButton(QPushButton *button)
    {
        const QString text = shownText(button->text());
        if (text.isEmpty()) {
            return QString();
        }
        // The option must describe the button as it is painted, because the style derives the
        // contents rectangle from it.
        QStyleOptionButton opt;
        opt.initFrom(button);
        opt.text = button->text();
        opt.icon = button->icon();
        opt.iconSize = button->iconSize();
        if (button->isFlat()) {
            opt.features |= QStyleOptionButton::Flat;
        }
        if (button->menu()) {
            opt.features |= QStyleOptionButton::HasMenu;
        }
        const QRect room = button->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, button);
        int need = textWidth(button->fontMetrics(), text);
        if (!button->icon().isNull()) {
            // 4 px stand for the gap between icon and text: a 50 px text beside a 16 px icon needs
            // 70.
            need += button->iconSize().width() + 4;
        }
        if (button->menu()) {
            need += button->style()->pixelMetric(QStyle::PM_MenuButtonIndicator, &opt, button);
        }
        if (need > room.width() + kWidthSlack) {
            report(button, text, "width", need, room.width());
        }
        // One line more than there are line breaks, so two breaks count as three lines.
        const int height = button->fontMetrics().height() * (text.count(QLatin1Char('\n')) + 1);
        if (height > room.height() + kHeightSlack) {
            report(button, text, "height", height, room.height());
        }
        return text;
    }

    // Shared by check boxes and radio buttons, which differ only in the style element that gives
    // the room beside the indicator. The height is compared with the whole button, not with that
    // element.
    QString checkIndicatorButton(QAbstractButton *button, QStyle::SubElement contents)
    {
        const QString text = shownText(button->text());
        if (text.isEmpty()) {
            return QString();
        }
        QStyleOptionButton opt;
        opt.initFrom(button);
        opt.text = button->text();
        opt.icon = button->icon();
        opt.iconSize = button->iconSize();
        const QRect room = button->style()->subElementRect(contents, &opt, button);
        int need = textWidth(button->fontMetrics(), text);
        if (!button->icon().isNull()) {
            need += button->iconSize().width() + 4;
        }
        if (need > room.width() + kWidthSlack) {
            report(button, text, "width", need, room.width());
        }
        if (button->fontMetrics().height() > button->height() + kHeightSlack) {
            report(button, text, "height", button->fontMetrics().height(), button->height());
        }
        return text;
    }

    QString checkToolButton(QToolButton *button)
    {
        const QString text = shownText(button->text());
        // An icon-only button hides its text, but only if it really has an icon; without one the
        // text is measured.
        if (text.isEmpty() || (button->toolButtonStyle() == Qt::ToolButtonIconOnly && !button->icon().isNull())) {
            return QString();
        }
        int need = textWidth(button->fontMetrics(), text);
        // Only an icon beside the text takes width from it; one above the text does not.
        if (button->toolButtonStyle() == Qt::ToolButtonTextBesideIcon && !button->icon().isNull()) {
            need += button->iconSize().width() + 4;
        }
        const int room = button->width() - 2;
        if (need > room + kWidthSlack) {
            report(button, text, "width", need, room);
        }
        return text;
    }

    QString checkGroupBox(QGroupBox *group)
    {
        const QString text = shownText(group->title());
        if (text.isEmpty()) {
            return QString();
        }
        QStyleOptionGroupBox opt;
        opt.initFrom(group);
        opt.text = group->title();
        opt.lineWidth = 1;
        opt.midLineWidth = 0;
        opt.textAlignment = group->alignment();
        opt.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
        if (group->isCheckable()) {
            opt.subControls |= QStyle::SC_GroupBoxCheckBox;
        }
        if (group->isFlat()) {
            opt.features |= QStyleOptionFrame::Flat;
        }
        const QRect label = group->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, group);
        const int need = textWidth(group->fontMetrics(), text);
        // Two ways to fail: the title runs past the group's right edge, or the style gave it less
        // width than the text takes. The larger demand is reported: a title starting at 9 that
        // needs 120 px in a group 100 px wide gives "needs 129, has 100".
        if (label.right() + 1 > group->width() + kWidthSlack || label.width() + kWidthSlack < need) {
            report(group, text, "title width", std::max(label.right() + 1, label.left() + need), group->width());
        }
        return text;
    }

    // Measures the current entry only, not those in the drop-down list. An editable box is
    // skipped, since its text can be scrolled in the field.
    QString checkComboBox(QComboBox *combo)
    {
        const QString text = combo->currentText();
        if (combo->isEditable() || text.isEmpty()) {
            return QString();
        }
        QStyleOptionComboBox opt;
        opt.initFrom(combo);
        opt.editable = false;
        opt.frame = combo->hasFrame();
        opt.currentText = text;
        opt.currentIcon = combo->itemIcon(combo->currentIndex());
        opt.iconSize = combo->iconSize();
        opt.subControls = QStyle::SC_All;
        const QRect field =
            combo->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, combo);
        int need = textWidth(combo->fontMetrics(), text);
        if (!opt.currentIcon.isNull()) {
            need += combo->iconSize().width() + 4;
        }
        if (need > field.width() + kWidthSlack) {
            report(combo, text, "width", need, field.width());
        }
        return text;
    }

    void checkTabBar(QTabBar *bar)
    {
        for (int i = 0; i < bar->count(); ++i) {
            if (!bar->isTabVisible(i)) {
                continue;
            }
            const QString text = shownText(bar->tabText(i));
            const QRect rect = bar->tabRect(i);
            if (text.isEmpty() || rect.isEmpty()) {
                continue;
            }
            // A tab that starts beyond the right edge is scrolled out of sight and not counted as
            // cut; one that straddles the edge is. In a bar 200 px wide, a tab from 150 to 219
            // needs 220. Each tab gets one report at most, hence the continue.
            if (rect.left() < bar->width() && rect.right() + 1 > bar->width() + kWidthSlack) {
                report(bar, text, "tab cut at the edge", rect.right() + 1, bar->width());
                continue;
            }
            // The tab lies inside the bar but may have been squeezed below the width it asks for.
            const QSize hint = OpenTabBar::tabSizeHintOf(bar, i);
            if (hint.width() > rect.width() + kWidthSlack) {
                report(bar, text, "tab width", hint.width(), rect.width());
                continue;
            }
            QStyleOptionTab opt;
            OpenTabBar::initStyleOptionOf(bar, &opt, i);
            // Text that differs from the tab's own has been shortened for painting, even though
            // the tab's size passed the checks above.
            if (shownText(opt.text) != text) {
                const QRect room = bar->style()->subElementRect(QStyle::SE_TabBarTabText, &opt, bar);
                report(bar, text, "tab text", textWidth(bar->fontMetrics(), text), room.width());
            }
        }
    }

    void checkItemView(QAbstractItemView *view)
    {
        auto *delegate = qobject_cast<QStyledItemDelegate *>(view->itemDelegate());
        QAbstractItemModel *model = view->model();
        // Comparing the meta objects demands exactly the standard class, where the cast alone
        // would also accept derived ones.
        if (!delegate || delegate->metaObject() != &QStyledItemDelegate::staticMetaObject || !model) {
            return; // a delegate of our own paints and measures its rows itself
        }
        if (auto *list = qobject_cast<QListView *>(view)) {
            if (list->viewMode() == QListView::IconMode || list->wordWrap()) {
                return; // texts wrap under the icons
            }
        }
        // The item's text is inset by this much on each side, so it is added twice to the need
        // below: with a metric of 2, a text of 80 px needs 86.
        const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
        const int extent = view->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, view);
        // Counts rows directly under the view's root index; children of tree entries are not
        // measured.
        const int rows = std::min(model->rowCount(view->rootIndex()), kMaxRows);
        for (int row = 0; row < rows; ++row) {
            for (int column = 0; column < model->columnCount(view->rootIndex()); ++column) {
                const QModelIndex index = model->index(row, column, view->rootIndex());
                const QString text = index.data(Qt::DisplayRole).toString();
                // Hidden rows and columns have an empty rectangle and are passed over.
                const QRect rect = view->visualRect(index);
                if (text.isEmpty() || rect.isEmpty()) {
                    continue;
                }
                QStyleOptionViewItem opt;
                opt.initFrom(view);
                opt.widget = view;
                opt.rect = rect;
                opt.font = view->font();
                opt.decorationSize = view->iconSize().isValid() ? view->iconSize() : QSize(extent, extent);
                opt.textElideMode = view->textElideMode();
                // Must come after the fields above and before the measuring: it takes over the
                // index's own font, icon and text, so a bold entry is measured in bold.
                OpenDelegate::initStyleOptionOf(delegate, &opt, index);
                const QRect room = view->style()->subElementRect(QStyle::SE_ItemViewItemText, &opt, view);
                const int need = textWidth(QFontMetrics(opt.font), text) + 2 * margin;
                if (need > room.width() + kWidthSlack) {
                    report(view, text, "item width", need, room.width());
                }
            }
        }
    }

    // A text widget that its parents cut: sideways anywhere, at the bottom
    // outside a scroll area's viewport (which scrolls).
    void checkNotCutOff(QWidget *w, const QString &text)
    {
        QRect rect = w->rect(); // the part still in view, in the coordinates of `child`
        const QWidget *child = w;
        // Climbs from parent to parent and stops at the root or at a window, whose own
        // surroundings cut nothing that matters here.
        for (const QWidget *parent = w->parentWidget(); parent && child != root_ && !child->isWindow();
             child = parent, parent = parent->parentWidget()) {
            // Moves the rectangle from the child's coordinates into the parent's.
            rect.translate(child->pos());
            // A scroll area's contents sit in its viewport, so the area itself is one level
            // further up.
            const auto *area = qobject_cast<const QAbstractScrollArea *>(parent->parentWidget());
            const bool scrolls = area && area->viewport() == parent;
            // Sideways and downwards apart: a row scrolled out of a list's view is not cut.
            const int shownWidth = std::min(rect.right(), parent->width() - 1) - std::max(rect.left(), 0) + 1;
            const int shownHeight = std::min(rect.bottom(), parent->height() - 1) - std::max(rect.top(), 0) + 1;
            // A text from 60 to 139 in a parent 100 px wide shows 99 - 60 + 1 = 40 of its 80 px
            // and is reported. The shown width turns negative when the text lies wholly outside,
            // so the report raises it to 0.
            if (shownWidth + kWidthSlack < rect.width()) {
                report(w, text, qPrintable(QStringLiteral("width inside ") + describe(parent)), rect.width(),
                       std::max(shownWidth, 0));
                // The nearest ancestor that cuts the text is enough; going on would report the
                // same loss again.
                return;
            }
            if (scrolls) {
                rect = rect.intersected(parent->rect()); // only what is scrolled into view goes on
                // Scrolled out of view completely, so ancestors further up cannot cut it.
                if (rect.isEmpty()) {
                    return;
                }
            } else if (shownHeight + kHeightSlack < rect.height()) {
                report(w, text, qPrintable(QStringLiteral("height inside ") + describe(parent)), rect.height(),
                       std::max(shownHeight, 0));
                return;
            }
        }
    }

    // Not owned; it must outlive the run.
    QWidget *root_;
};

} // namespace

// An empty list means nothing was found, and a null root gives the same. The root is visited
// separately because findChildren returns only its descendants, at any depth.
QStringList crampedTexts(QWidget *root)
{
    if (!root) {
        return {};
    }
    Finder finder(root);
    finder.visit(root);
    for (QWidget *w : root->findChildren<QWidget *>()) {
        finder.visit(w);
    }
    return finder.problems;
}

} // namespace textroom
