/*
 * Paints the tabs itself and leaves other controls to the base style. For each tab, drawControl
 * has tabIndexFor find which tab the option stands for, passes that index to tabLabel for the
 * text, then draws the fill and the shortened label in the palette's colours. The size and metric
 * overrides fix the tab's dimensions and take the scroll buttons away.
 */
#include "dovrel/boxes/chrome/DVTabBarStyle.h"

#include "dovrel/boxes/chrome/DVBoxTabBar.h"
#include "dovrel/boxes/list/DeskBoxList.h"
#include "dovrel/core/screens/ScreenList.h"

#include <QPainter>
#include <QStyleOptionTab>
#include <QTabWidget>

DVTabBarStyle::DVTabBarStyle(QObject *parent) : QProxyStyle()
{
    // QProxyStyle's constructor takes a base style, not a parent, so the parent is set here; it
    // then deletes this style with its other children.
    setParent(parent);
    textOption_.setAlignment(Qt::AlignCenter);
    textOption_.setWrapMode(QTextOption::NoWrap);
}

QString DVTabBarStyle::tabLabel(const QTabBar *bar, int index, const QRect &rect)
{
    if (!bar || index < 0 || index >= bar->count()) {
        return QString();
    }
    // Any other rectangle gives 0, and so does tab data that is no number; the label then carries
    // no system mark.
    const int value = bar->tabRect(index) == rect ? bar->tabData(index).toInt() : 0;
    // A tab without a name reads "格子", as the box does in lists of boxes.
    const QString name = bar->tabText(index).trimmed().isEmpty()
                             ? QCoreApplication::translate("DVTabBarStyle", "格子")
                             : bar->tabText(index);
    // Any value without the system bit shows the name as 0 does.
    QString label = (value & kSystemTabBit) != 0
                        ? QStringLiteral("*") + name + QCoreApplication::translate("DVTabBarStyle", "(系统)")
                        : name;
    // Inside a QTabWidget the page index equals the tab index. A bar elsewhere, or a page that is
    // no DeskBoxList, gets no count. With 12 items and 3 matches the suffix is " (3/12)".
    const auto *tabs = qobject_cast<const QTabWidget *>(bar->parentWidget());
    if (const auto *list = tabs ? qobject_cast<const DeskBoxList *>(tabs->widget(index)) : nullptr) {
        label += list->searchText().isEmpty()
                     ? QStringLiteral(" (%1)").arg(list->itemCount())
                     : QStringLiteral(" (%1/%2)").arg(list->matchCount()).arg(list->itemCount());
    }
    return label;
}

int DVTabBarStyle::tabIndexFor(const QTabBar *bar, const QStyleOptionTab &tab)
{
    const int at = bar ? bar->tabAt(tab.rect.center()) : -1;
    // A null bar leaves here with -1, so the loop below can rely on the pointer.
    if (!bar || (at >= 0 && bar->tabRect(at) == tab.rect && bar->tabText(at) == tab.text)) {
        return at;
    }
    // Among tabs of the same text, the first of equal size wins, then the first of any size. If no
    // text matches, the tab at the centre is returned, which may be -1; tabLabel turns that into
    // an empty label.
    int sameText = -1;
    for (int i = 0; i < bar->count(); ++i) {
        if (bar->tabText(i) != tab.text) {
            continue;
        }
        if (bar->tabRect(i).size() == tab.rect.size()) {
            return i;
        }
        sameText = sameText < 0 ? i : sameText;
    }
    return sameText >= 0 ? sameText : at;
}

void DVTabBarStyle::drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                                const QWidget *widget) const
{
    const auto *tab = qstyleoption_cast<const QStyleOptionTab *>(option);
    const auto *bar = qobject_cast<const QTabBar *>(widget);
    if (element != CE_TabBarTab || !tab || !bar) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    // The tab Qt moves with the pointer names itself, not the tab its picture lies over.
    const int index = tabIndexFor(bar, *tab);
    const QString label = tabLabel(bar, index, tab->rect);
    const bool selected = (tab->state & State_Selected) != 0;
    const bool hovered = (tab->state & State_MouseOver) != 0;

    // The 3 px taken off the right leave a gap between neighbours. The 1 px pen adds one pixel
    // again, so a 200 px tab paints 198 and leaves 2.
    QRect shape = tab->rect.adjusted(0, selected ? 0 : 3, -3, 0);
    const QColor fill = selected ? palette_.selectedFill : (hovered ? palette_.hoverFill : palette_.normalFill);
    painter->save();
    painter->setPen(fill);
    painter->setBrush(fill);
    painter->drawRect(shape);

    QFont font = widget->font();
    font.setBold(selected || hovered);
    painter->setFont(font);
    painter->setPen(selected ? palette_.activeText : palette_.text);
    const QRect textRect = subElementRect(SE_TabBarTabText, option, widget);
    // Measured with the font set above, since bold text is wider: measuring the regular font could
    // let a selected label run past its rectangle.
    const QString text = QFontMetrics(font).elidedText(label, Qt::ElideRight, textRect.width());
    painter->drawText(QRectF(textRect), text, textOption_);
    painter->restore();
}

int DVTabBarStyle::pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const
{
    if (metric == PM_TabBarScrollButtonWidth) {
        return 0;
    }
    return QProxyStyle::pixelMetric(metric, option, widget);
}

QSize DVTabBarStyle::sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                                      const QWidget *widget) const
{
    QSize result = QProxyStyle::sizeFromContents(type, option, size, widget);
    if (type == CT_TabBarTab) {
        const auto *bar = qobject_cast<const DVBoxTabBar *>(widget);
        const double scale = bar ? bar->scale() : ScreenList::instance().primaryScale();
        // Only the height follows the scale, and the cast cuts fractions: 30 x 1.25 = 37.5 becomes
        // 37. Widgets other than a DVBoxTabBar use the primary screen's scale.
        result = QSize(200, static_cast<int>(30 * scale));
    }
    return result;
}
