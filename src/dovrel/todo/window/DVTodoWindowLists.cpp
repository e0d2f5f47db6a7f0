// The to-do window's tabs and pages, filter row, add row and statistics.
#include "dovrel/todo/window/DVTodoWindow.h"
#include "dovrel/todo/window/FittingLabel.h"

#include "dovrel/todo/manager/DVTodoManager.h"
#include "dovrel/todo/list/DeskTodoList.h"
#include "platform/gui/NestedLoop.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QCoreApplication>
#include <QTabBar>

#include <cmath>

namespace {

// Shared by the three filter buttons and the tag button, which is not checkable and so never takes
// the checked rule. The hover rule comes last with equal weight: a hovered checked button gets the
// hover background but keeps its white text.
const char *const kFilterButtonStyle =
    "QToolButton{border:0px;background:rgba(255,255,255,25);color:rgb(210,210,210);padding:3px 10px;}"
    "QToolButton:checked{background:rgba(120,180,240,90);color:rgb(255,255,255);}"
    "QToolButton:hover{background:rgba(255,255,255,45);}";

// A list's name as its tab shows it: the list made at the first start keeps
// the program's name for it, which reads in the language of the moment
// whichever language it was made in; a name the user gave stays as it is.
QString shownListName(const QString &name)
{
    // The literal is both the stored name to compare with and the translation key, so changing it
    // would break the match with lists already saved under it as well as the lookup of its
    // translations.
    static const char *const kDefault = QT_TRANSLATE_NOOP("DVTodoManager", "待办");
    if (name == QString::fromUtf8(kDefault) || name == QLatin1String("To-do")) {
        return QCoreApplication::translate("DVTodoManager", kDefault);
    }
    return name;
}

} // namespace

// Gives a transparent square with a filled dot, or a fully transparent one when the colour is
// empty. The side is 12 pixels times the scale, rounded to the nearest: a scale of 1.25 gives 15.
QPixmap colorDotPixmap(const QString &color, double scale)
{
    const int side = static_cast<int>(std::floor(12 * scale + 0.5));
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    if (!color.isEmpty()) {
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        QPen pen(QColor(0, 0, 0, 90), 1);
        pen.setCapStyle(Qt::SquareCap);
        pen.setJoinStyle(Qt::BevelJoin);
        p.setPen(pen);
        p.setBrush(QColor(color));
        // Both corner points belong to the rectangle: for a side of 12 it runs from 1 to 10, which
        // leaves a pixel free on each edge for the smoothed outline.
        p.drawEllipse(QRect(QPoint(1, 1), QPoint(side - 2, side - 2)));
    }
    return pixmap;
}

// The index is the filter number that setListFilter stores: 0 for all, 1 for open, 2 for done. A
// click toggles the button by itself first; setListFilter then sets all three again, so clicking
// the checked one leaves it checked.
QToolButton *DVTodoWindow::makeFilterButton(const QString &text, int index)
{
    auto *button = new QToolButton(filterBar);
    button->setText(text);
    button->setCheckable(true);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QString::fromLatin1(kFilterButtonStyle));
    connect(button, &QToolButton::clicked, this, [this, index] { setListFilter(index); });
    return button;
}

// Must run before createPage and onTabChanged, which read searchEdit without a null check. The bar
// itself is created first because makeFilterButton uses it as the parent.
void DVTodoWindow::buildFilterBar()
{
    filterBar = new QWidget(this);
    auto *row = new QHBoxLayout(filterBar);
    row->setContentsMargins(px(2), 0, px(2), 0);
    row->setSpacing(px(4));
    allButton = makeFilterButton(tr("全部"), 0);
    openButton = makeFilterButton(tr("未完成"), 1);
    doneButton = makeFilterButton(tr("已完成"), 2);
    allButton->setChecked(true);
    row->addWidget(allButton);
    row->addWidget(openButton);
    row->addWidget(doneButton);
    tagButton = new QToolButton(filterBar);
    tagButton->setText(tr("标签"));
    tagButton->setAutoRaise(true);
    tagButton->setCursor(Qt::PointingHandCursor);
    tagButton->setStyleSheet(QString::fromLatin1(kFilterButtonStyle));
    connect(tagButton, &QToolButton::clicked, this, &DVTodoWindow::showTagFilterMenu);
    row->addWidget(tagButton, 0, Qt::AlignVCenter);
    searchEdit = new QLineEdit(filterBar);
    searchEdit->setPlaceholderText(tr("搜索当前清单"));
    searchEdit->setClearButtonEnabled(true);
    searchEdit->setFixedHeight(px(22));
    searchEdit->setMaximumWidth(px(170));
    searchEdit->setStyleSheet(QStringLiteral(
        "QLineEdit{background:rgba(255,255,255,25);color:rgb(210,210,210);border:1px solid rgba(255,255,255,45);"
        "border-radius:3px;padding:1px 6px;}QLineEdit:focus{border:1px solid rgba(120,180,240,180);}"));
    connect(searchEdit, &QLineEdit::textChanged, this, &DVTodoWindow::onSearchChanged);
    row->addWidget(searchEdit, 0, Qt::AlignVCenter);
    row->addStretch(1);
}

// Enter in the field and a click on the button lead to the same slot, so both ways of adding
// follow the same checks.
void DVTodoWindow::buildAddBar()
{
    addBar = new QWidget(this);
    auto *row = new QHBoxLayout(addBar);
    row->setContentsMargins(px(2), px(3), px(2), 0);
    row->setSpacing(px(4));
    addEdit = new QLineEdit(addBar);
    addEdit->setPlaceholderText(tr("添加任务，回车确认"));
    addEdit->setStyleSheet(QStringLiteral(
        "QLineEdit{background:rgba(255,255,255,30);color:rgb(235,235,235);border:1px solid rgba(255,255,255,60);"
        "padding:3px 6px;}QLineEdit:focus{border:1px solid rgba(120,180,240,200);}"));
    row->addWidget(addEdit, 1);
    addButton = new QPushButton(tr("添加"), addBar);
    addButton->setFlat(true);
    addButton->setCursor(Qt::PointingHandCursor);
    addButton->setStyleSheet(
        QStringLiteral("QPushButton{border:0px;background:rgba(255,255,255,30);color:rgb(235,235,235);"
                       "padding:3px 10px;}QPushButton:hover{background:rgba(255,255,255,60);}"));
    row->addWidget(addButton);
    connect(addEdit, &QLineEdit::returnPressed, this, &DVTodoWindow::addTaskFromInput);
    connect(addButton, &QPushButton::clicked, this, &DVTodoWindow::addTaskFromInput);
}

// Each tab carries its list's id as tab data, so the answer doesn't depend on the tab's position
// or name. It is empty when there is no current tab, and also for a tab whose data has not been
// set yet.
std::string DVTodoWindow::currentListId() const
{
    const int index = tabBar ? tabBar->currentIndex() : -1;
    return index < 0 ? std::string() : tabBar->tabData(index).toString().toStdString();
}

DeskTodoList *DVTodoWindow::currentPage() const
{
    const auto it = pages.find(currentListId());
    return it == pages.end() ? nullptr : it->second;
}

// An id without a tab changes nothing. Needs tabBar to exist.
void DVTodoWindow::selectList(const std::string &listId)
{
    const QString id = QString::fromStdString(listId);
    for (int i = 0; i < tabBar->count(); ++i) {
        if (tabBar->tabData(i).toString() == id) {
            tabBar->setCurrentIndex(i);
            // Setting the index emits a signal only when it changes. If the tab was already
            // current, onTabChanged does not run, so the page has to be brought forward here;
            // onTabMoved relies on this after reorderPages.
            const auto it = pages.find(listId);
            if (it != pages.end()) {
                pageStack->setCurrentWidget(it->second);
            }
            return;
        }
    }
}

// Call it only for a list that has no page yet: the map entry is overwritten without removing an
// earlier page. The new page takes over the search text and lock state now in force, since it
// missed the changes that set them.
void DVTodoWindow::createPage(int tabIndex, const std::string &listId, int filter)
{
    auto *page = new DeskTodoList(pageStack, manager, scale);
    page->listId = listId;
    page->setStatusFilter(filter);
    page->setSearchText(searchEdit->text());
    page->setLocked(lockButton->isChecked());
    page->viewport()->update();
    connect(page, &DeskTodoList::sigDragBegin, this, &DVTodoWindow::onListDragBegin);
    connect(page, &DeskTodoList::sigDragMove, this, &DVTodoWindow::moveByDrag);
    connect(page, &DeskTodoList::sigDragEnd, this, &DVTodoWindow::onListDragEnd);
    pageStack->insertWidget(tabIndex, page);
    pages[listId] = page;
}

// Matches tabs to lists by id, so a renamed or moved list keeps its page and with it the page's
// tag filter. Vanished lists go first, then the rest are added or moved in the manager's order,
// and only then are the pages rebuilt and the selection restored.
void DVTodoWindow::syncLists()
{
    if (!manager || !tabBar) {
        return;
    }
    const std::vector<JSTodoList> lists = manager->Lists();
    const std::string remembered = currentListId();
    // Runs backwards because removing a tab shifts the later ones down; the indices still to be
    // visited stay valid.
    for (int i = tabBar->count() - 1; i >= 0; --i) {
        const std::string id = tabBar->tabData(i).toString().toStdString();
        if (id.empty() || manager->FindListIndex(id) != -1) {
            continue;
        }
        // Removing the current tab makes another one current. The flag lets onTabChanged switch
        // the page but keeps it from recording that side effect as the user's choice in the
        // manager.
        syncingTabs = true;
        tabBar->removeTab(i);
        syncingTabs = false;
        const auto it = pages.find(id);
        if (it != pages.end()) {
            pageStack->removeWidget(it->second);
            // The stack's removeWidget does not delete the page, so it is released here, once
            // control is back in the event loop, in case one of its own events is still being
            // handled.
            it->second->deleteLater();
            pages.erase(it);
        }
    }
    // After step i, tabs 0 to i stand in the order of the lists. With tabs A, B, C and lists C, A,
    // B, the first step moves tab 2 to 0, and the other two then find their tabs in place.
    for (int i = 0; i < static_cast<int>(lists.size()); ++i) {
        const JSTodoList &list = lists[i];
        const QString id = QString::fromStdString(list.list_id);
        int tab = -1;
        for (int t = 0; t < tabBar->count(); ++t) {
            if (tabBar->tabData(t).toString() == id) {
                tab = t;
                break;
            }
        }
        if (tab < 0) {
            // The first tab added to an empty bar becomes current at once, before its id and page
            // exist, so onTabChanged must not act on it in full.
            syncingTabs = true;
            tab = tabBar->addTab(shownListName(list.name));
            syncingTabs = false;
            tabBar->setTabData(tab, id);
            createPage(tab, list.list_id, list.filter);
        } else {
            tabBar->setTabText(tab, shownListName(list.name));
            const auto it = pages.find(list.list_id);
            if (it != pages.end()) {
                it->second->setStatusFilter(list.filter);
            }
        }
        tabBar->setTabIcon(tab, list.color.isEmpty() ? QIcon() : QIcon(colorDotPixmap(list.color, scale)));
        if (tab != i && tab < tabBar->count()) {
            // Without the flag onTabMoved would send the half-sorted order back to the manager.
            syncingTabs = true;
            tabBar->moveTab(tab, i);
            syncingTabs = false;
        }
    }
    for (auto &entry : pages) {
        entry.second->rebuild();
    }
    // If the remembered list is gone, selectList finds no tab and the one that the bar chose on
    // removal stays current.
    if (!remembered.empty()) {
        selectList(remembered);
    } else if (tabBar->count() > 0 && tabBar->currentIndex() < 0) {
        tabBar->setCurrentIndex(0);
    }
    // isHidden tells whether the bar itself was hidden, not whether it can be seen, so a notice
    // already set up in a window not on screen is not set up again.
    if (noticeBar->isHidden() && !manager->PendingReminderIds().isEmpty()) {
        showDueNotice(manager->PendingReminderIds());
    }
    updateStats();
}

// The page follows the tab even while syncLists is changing tabs; telling the manager and
// refreshing the rest happen only for other changes. The index is -1 when the last tab goes.
void DVTodoWindow::onTabChanged(int index)
{
    if (index >= 0) {
        const auto it = pages.find(tabBar->tabData(index).toString().toStdString());
        if (it != pages.end()) {
            pageStack->setCurrentWidget(it->second);
        } else if (index < pageStack->count()) {
            // Falls back on the position for a tab that has no page under its id.
            pageStack->setCurrentIndex(index);
        }
    }
    if (syncingTabs) {
        return;
    }
    if (manager && manager->FindListIndex(currentListId()) != -1) {
        manager->SetCurrentList(QString::fromStdString(currentListId()));
    }
    // One search field serves all pages, and typing reaches only the page shown at the time, so a
    // page catches up when its tab is chosen.
    if (DeskTodoList *page = currentPage()) {
        page->setSearchText(searchEdit->text());
    }
    updateTagButton();
    updateStats();
}

// Passes the dragged tab order on to the manager, then puts the pages in the same order. Moves
// made by syncLists are ignored, as they come from the manager's order already.
void DVTodoWindow::onTabMoved(int, int)
{
    if (!manager || syncingTabs) {
        return;
    }
    std::vector<std::string> ids;
    for (int i = 0; i < tabBar->count(); ++i) {
        const std::string id = tabBar->tabData(i).toString().toStdString();
        if (!id.empty()) {
            ids.push_back(id);
        }
    }
    if (ids.empty()) {
        return;
    }
    // Taken before the reordering and selected again after it, because reorderPages takes pages
    // out of the stack for a moment, which can change the page shown.
    const std::string current = currentListId();
    syncingTabs = true;
    manager->ReorderLists(ids);
    syncingTabs = false;
    reorderPages();
    if (!current.empty()) {
        selectList(current);
    }
}

// Going up from 0, every page placed stays where it is while later ones are inserted behind it.
// The caller has to select the current page again.
void DVTodoWindow::reorderPages()
{
    for (int i = 0; i < tabBar->count(); ++i) {
        const auto it = pages.find(tabBar->tabData(i).toString().toStdString());
        if (it != pages.end()) {
            pageStack->removeWidget(it->second);
            pageStack->insertWidget(i, it->second);
        }
    }
}

void DVTodoWindow::setListFilter(int index)
{
    // setChecked does not emit clicked, so this cannot call itself again through the buttons.
    allButton->setChecked(index == 0);
    openButton->setChecked(index == 1);
    doneButton->setChecked(index == 2);
    DeskTodoList *page = currentPage();
    if (!page) {
        return;
    }
    page->setStatusFilter(index);
    if (manager) {
        // Kept with the list as well, because syncLists sets each page's filter from the manager's
        // value and would otherwise undo the choice.
        manager->SetListFilter(page->listId, index);
    }
}

void DVTodoWindow::onSearchChanged(const QString &text)
{
    if (DeskTodoList *page = currentPage()) {
        page->setSearchText(text);
    }
}

void DVTodoWindow::showTagFilterMenu()
{
    // The menu waits in a loop of its own: the window may be rebuilt, the
    // list's page closed and tags deleted meanwhile.
    const QPointer<DeskTodoList> page = currentPage();
    if (!manager || !tagButton || !page) {
        return;
    }
    platform::LoopWindow<QMenu> owned(this);
    QMenu &menu = *owned.get();
    for (const JSTodoTag &tag : manager->Tags()) {
        QAction *action = menu.addAction(tag.name);
        action->setCheckable(true);
        action->setChecked(page->tagFilter.count(tag.tag_id) > 0);
        action->setData(QString::fromStdString(tag.tag_id));
    }
    if (manager->Tags().empty()) {
        menu.addAction(tr("还没有标签"))->setEnabled(false);
    }
    menu.addSeparator();
    QAction *clear = menu.addAction(tr("清除筛选"));
    QAction *chosen = platform::runMenu(owned.get(), tagButton->mapToGlobal(QPoint(0, tagButton->height())), this);
    // The page and the chosen action are local and tested before the manager, a member of the
    // window, so a page destroyed during the menu's loop ends the method here.
    if (!chosen || !page || !manager) {
        return;
    }
    if (chosen == clear) {
        page->setTagFilter({});
    } else if (chosen->data().isValid()) {
        // Works on a copy and toggles the id: with {a} set, choosing a gives an empty filter, and
        // choosing b gives {a, b}.
        std::set<std::string> filter = page->tagFilter;
        const std::string id = chosen->data().toString().toStdString();
        JSTodoTag tag;
        if (!filter.erase(id) && manager->FindTag(id, &tag)) {
            filter.insert(id); // a tag deleted meanwhile filters nothing
        }
        page->setTagFilter(filter);
    }
    updateTagButton();
}

// Counts the current page's chosen tags: two give the label with (2), none the plain label. Call
// it after a change of page or tag filter.
void DVTodoWindow::updateTagButton()
{
    const DeskTodoList *page = currentPage();
    const int n = page ? static_cast<int>(page->tagFilter.size()) : 0;
    tagButton->setText(n > 0 ? tr("标签(%1)").arg(n) : tr("标签"));
}

// Text of blanks only adds nothing and stays in the field. After an addition the field is cleared
// and takes the focus back, also from the button, so that the next task can be typed at once.
void DVTodoWindow::addTaskFromInput()
{
    if (!manager || !addEdit) {
        return;
    }
    const QString text = addEdit->text().trimmed();
    const std::string listId = currentListId();
    if (text.isEmpty() || listId.empty()) {
        return;
    }
    manager->AddTodo(listId, text, std::string());
    addEdit->clear();
    addEdit->setFocus();
}

void DVTodoWindow::updateStats()
{
    if (!manager || !statsLabel) {
        return;
    }
    const std::string id = currentListId();
    const int total = id.empty() ? 0 : manager->ListLeafCount(id);
    const int done = id.empty() ? 0 : manager->ListDoneLeafCount(id);
    // The longer text must come first, as the label takes the first one that fits.
    statsLabel->setTexts({tr("已完成 %1 · 未完成 %2 · 共 %3").arg(done).arg(total - done).arg(total),
                          tr("未完成 %1").arg(total - done)});
    statsLabel->setBaseToolTip(tr("共 %1 个待办项（只算具体要做的事，分组不计入）").arg(total));
    // Rounds to the nearest whole percent: 3 of 8 is 37.5, shown as 38. An empty list gives 0 and
    // avoids a division by zero.
    const int percent = total > 0 ? static_cast<int>(std::floor(done * 100.0 / total + 0.5)) : 0;
    progressBar->setRange(0, 100);
    progressBar->setValue(percent);
    progressBar->setFormat(QStringLiteral("%1%").arg(percent));
    progressBar->setToolTip(tr("完成度 %1%").arg(percent));
}
