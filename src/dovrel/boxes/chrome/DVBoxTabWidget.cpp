/*
 * Hosts a box's pages under a custom tab bar with an add button in the corner, and turns what the
 * user does there into signals for the owner. Requests to add or close a tab are only passed on,
 * while a rename is carried out here and then reported through tabsChanged. One stored text
 * palette colours the tab bar, the add button and the list pages; tabInserted applies it to pages
 * that arrive later. Drags over the widget itself are refused.
 */
#include "dovrel/boxes/chrome/DVBoxTabWidget.h"

#include "dovrel/boxes/chrome/BoxResources.h"
#include "dovrel/boxes/chrome/DVBoxTabBar.h"
#include "dovrel/boxes/chrome/DVTabWidgetStyle.h"
#include "dovrel/boxes/list/DeskBoxList.h"
#include "dovrel/core/ui/IconTitleFont.h"
#include "dovrel/core/ui/RenameDlg.h"
#include "platform/gui/NestedLoop.h"
#include "platform/gui/WidgetStyle.h"

#include <QDragEnterEvent>
#include <QFontMetrics>
#include <QPointer>
#include <QPushButton>
#include <QTextEdit>

DVBoxTabWidget::DVBoxTabWidget(QWidget *parent, double scale) : QTabWidget(parent)
{
    initBoxResources();
    setAcceptDrops(true);
    tabBar_ = new DVBoxTabBar(this, scale);
    // Qt wants the custom bar in place before the first tab is added, so this stays in the
    // constructor ahead of any page.
    setTabBar(tabBar_);
    // Not a child of this widget: its children use it until they are gone.
    setStyleForLife(this, new DVTabWidgetStyle(nullptr));

    addButton_ = new QPushButton(this);
    addButton_->setToolTip(tr("新建格子"));
    addButton_->setFixedSize(30, 30);
    addButton_->setIconSize(addButton_->size());

    connect(addButton_, &QPushButton::clicked, this, &DVBoxTabWidget::tabAddClicked);
    connect(tabBar_, &DVBoxTabBar::closeTabRequested, this, &DVBoxTabWidget::closeTab);
    connect(tabBar_, &DVBoxTabBar::renameTabRequested, this, &DVBoxTabWidget::renameTab);
    connect(tabBar_, &DVBoxTabBar::tabDropped, this, &DVBoxTabWidget::tabDropped);
    connect(tabBar_, &QTabBar::tabMoved, this, &DVBoxTabWidget::tabsChanged);
    // The string-based connect finds its signal only at run time, so the parent is asked first;
    // one without the signal is skipped without a runtime warning.
    if (parent && parent->metaObject()->indexOfSignal("sigBgColorChanged(QColor)") >= 0) {
        connect(parent, SIGNAL(sigBgColorChanged(QColor)), this, SLOT(onBgColorChanged(QColor)));
    }
    setCornerWidget(addButton_, Qt::TopRightCorner);
    addButton_->setMouseTracking(true);
    renameFont_ = iconTitleFontPt(1.0);
    setStyleSheet(QStringLiteral("QTabWidget::pane{border: none;background-color: rgba(50,50,49,0);}"));
    // Needs tabBar_ and addButton_, which it colours. Without a parent, the near-black (16,16,20)
    // stands in for the background.
    setTextPalette(boxTextPalette(parent ? parent->palette().color(QPalette::Window) : QColor(16, 16, 20)));
}

void DVBoxTabWidget::setTextPalette(const BoxTextPalette &palette)
{
    palette_ = palette;
    tabBar_->setTextPalette(palette);
    // The "+" takes the tab names' colour, so it shows on light boxes too.
    addButton_->setIcon(tintedBoxPicture(QStringLiteral(":/dovrel/resource/grid/add.png"), palette.text));
    addButton_->setStyleSheet(palette.darkText
                                  ? QStringLiteral("QPushButton{border:0px;background:transparent;}"
                                                   "QPushButton:hover{background-color:rgba(0,0,0,40);}")
                                  : QStringLiteral("QPushButton{border:0px;background:transparent;}"
                                                   "QPushButton:hover{background-color:rgba(255,255,255,40);}"));
    // Pages of another type have no hint or item colours to set, so the cast skips them.
    for (int i = 0; i < count(); ++i) {
        if (auto *list = qobject_cast<DeskBoxList *>(widget(i))) {
            list->setHintColour(palette.hint);
            list->setItemTextColour(palette.title);
        }
    }
}

// Qt calls this hook after a page is inserted, which covers pages added after the last
// setTextPalette call.
void DVBoxTabWidget::tabInserted(int index)
{
    QTabWidget::tabInserted(index);
    if (auto *list = qobject_cast<DeskBoxList *>(widget(index))) {
        list->setHintColour(palette_.hint);
        list->setItemTextColour(palette_.title);
    }
}

void DVBoxTabWidget::tabAddClicked(bool)
{
    emit tabAddRequested();
}

void DVBoxTabWidget::closeTab(int index)
{
    // Removes nothing itself: the page stays until a receiver of the signal takes it out.
    emit tabCloseRequested(index);
}

void DVBoxTabWidget::onBgColorChanged(const QColor &)
{
    update();
}

QRect DVBoxTabWidget::renameEditorRect(int index) const
{
    const QRect r = tabBar_->tabRect(index);
    const int th = QFontMetrics(renameFont_).boundingRect(r, Qt::TextWordWrap, tabBar_->tabText(index)).height();
    // Centres an editor two pixels taller than the text and uses the same inset on the left. In a
    // tab 30 high with text 16 high, d is (30 - 16 - 2) / 2 = 6.
    const int d = (r.height() - th - 2) / 2;
    const QPoint topLeft = tabBar_->mapToGlobal(r.topLeft()) + QPoint(d, d);
    const int right = tabBar_->mapToGlobal(QPoint(r.right() - 6, 0)).x();
    // The two-point QRect includes its bottom-right corner, so th + 1 gives a height of th + 2: 18
    // for a text height of 16.
    return QRect(topLeft, QPoint(right, topLeft.y() + th + 1));
}

void DVBoxTabWidget::renameTab(int index)
{
    if (index < 0 || index >= count()) {
        return;
    }
    // The editor waits in a loop of its own in which tabs may go or move
    // (another window takes one): the name goes to the tab it was opened
    // for, found again by its page, and to none when that tab is gone.
    const QPointer<QWidget> page = widget(index);
    platform::LoopWindow<RenameDlg> dialog(renameEditorRect(index), tabBar_->tabText(index), font(), this);
    // The editor follows the tab: the box moved (a change of the screens
    // fits it anew) carries the name with it.
    const QPointer<DVBoxTabWidget> self(this);
    // The page is looked up again on each call, since its index may have changed; a null rectangle
    // means the tab or this widget is gone.
    dialog->followAnchor(tabBar_, [self, page]() -> QRect {
        const int at = self && page ? self->indexOf(page) : -1;
        return at >= 0 ? self->renameEditorRect(at) : QRect();
    });
    if (platform::runDialog(dialog.get(), this) != QDialog::Accepted || !dialog->editor) {
        return;
    }
    const QString entered = dialog->editor->toPlainText();
    const int now = page ? indexOf(page) : -1;
    // Trimming only tests for a blank name, which leaves the old one in place; an accepted name
    // keeps its outer spaces.
    if (entered.trimmed().isEmpty() || now < 0) {
        return;
    }
    tabBar_->setTabText(now, entered);
    // The index has not changed, but listeners that show the current tab's name need to run again
    // to pick up the new one.
    if (now == currentIndex()) {
        emit currentChanged(now);
    }
    emit tabsChanged();
}

void DVBoxTabWidget::paintEvent(QPaintEvent *event)
{
    QTabWidget::paintEvent(event);
}

void DVBoxTabWidget::dragEnterEvent(QDragEnterEvent *event)
{
    // Accepting the enter stops Qt from offering the drag to the parent widgets; dragMoveEvent
    // then refuses it at every position.
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
}

void DVBoxTabWidget::dragMoveEvent(QDragMoveEvent *event)
{
    event->ignore();
}
