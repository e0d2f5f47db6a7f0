// The commands of a box: its menu, adding, closing and removing tabs, moving
// tabs between boxes, stepping, the to-do link, the content-change notice,
// the title and the search across tabs.
#include "dovrel/core/desktop/SettingsCenter.h"
#include "dovrel/boxes/chrome/DVBoxTabBar.h"
#include "dovrel/boxes/chrome/DVBoxTabWidget.h"
#include "dovrel/boxes/chrome/DVGridTitleBar.h"
#include "dovrel/boxes/list/BoxLaunch.h"
#include "dovrel/boxes/list/DeskBoxList.h"
#include "dovrel/boxes/window/BoxHub.h"
#include "dovrel/core/theme/BoxPalettes.h"
#include "dovrel/boxes/window/DVBoxWindow.h"
#include "dovrel/core/screens/ScreenList.h"
#include "dovrel/items/layout/LayoutNodes.h"
#include "platform/gui/NestedLoop.h"

#include <QCoreApplication>
#include <QCursor>
#include <QInputDialog>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <memory>

#include <vector>

// Carries out what the user asks of a box and keeps its tabs, title and search results in step
// afterwards. Commands that change the tabs end in notifyContentChanged, which emits the change
// signal and then refreshes the counts; bursts of changes are folded into one refresh by a flag
// and a zero timer. Commands that ask a question run a nested event loop, so they check afterwards
// that the box still exists. Work outside the box goes through the hub or the manager, and is
// skipped when there is none.
void DVBoxWindow::showBoxMenu()
{
    // A child of the box: it goes with the box when that is removed meanwhile.
    const auto menu = platform::LoopWindow<QMenu>::adopt(buildBoxMenu());
    platform::runMenu(menu.get(), QCursor::pos(), this);
}

QMenu *DVBoxWindow::buildBoxMenu()
{
    auto *menu = new QMenu(this);
    menu->setMinimumWidth(200);
    // The hub is looked up when the entry is chosen, not when the menu is built, so it may be
    // absent at either moment.
    menu->addAction(QIcon(QStringLiteral(":/dovrel/resource/arrange_box.png")), tr("整理到盒子"), this, [] {
        if (IBoxHub *hub = boxHub()) {
            hub->tidyIconsIntoBox();
        }
    });
    menu->addAction(QIcon(QStringLiteral(":/dovrel/resource/add_box.png")), tr("新建格子"), this,
                   &DVBoxWindow::addNewTab);
    menu->addAction(tr("关联待办清单..."), this, &DVBoxWindow::linkTodoList);
    menu->addAction(QIcon(QStringLiteral(":/dovrel/resource/multi.png")), tr("工具箱"), this, [] {
        if (IBoxHub *hub = boxHub()) {
            hub->showToolbox();
        }
    });
    menu->addAction(QIcon(QStringLiteral(":/dovrel/resource/setting.png")), tr("设置中心"), this, [] {
        openSettingsPage(0);
    });
    return menu;
}

void DVBoxWindow::addNewTab()
{
    DeskBoxList *list = createList(0, 48);
    // The number is the tab count plus one: a box with three tabs names the next one with 4.
    const int index = tabWidget_->addTab(list, defaultTabName(tabWidget_->count() + 1));
    tabWidget_->setCurrentIndex(index);
    notifyContentChanged();
}

bool DVBoxWindow::confirmCloseTab(bool hasItems)
{
    platform::LoopWindow<QMessageBox> box(messageParentFor(this));
    box->setWindowTitle(QCoreApplication::translate("GlobalStrings", "Dovrel"));
    box->setIcon(QMessageBox::NoIcon);
    box->setText(hasItems ? tr("图标将被还原到桌面，确定解散格子吗") : tr("此格子将被解散，确定解散格子吗"));
    QPushButton *ok = box->addButton(tr("确定"), QMessageBox::AcceptRole);
    box->addButton(tr("取消"), QMessageBox::RejectRole);
    // geometry() is relative to the hub, while the message box moves in global coordinates; the
    // origin of the virtual desktop makes up the difference.
    QRect global = geometry();
    if (parentWidget()) {
        global.translate(ScreenList::instance().virtualOrigin());
    }
    // The dialog has not been shown yet, so its size hint stands in for its size when centring it.
    const QSize hint = box->sizeHint();
    box->move(global.center() - QPoint(hint.width() / 2, hint.height() / 2));
    // Not answered (the question or this box went, the program ends): nothing is dissolved.
    const QPointer<DVBoxWindow> alive(this);
    platform::runDialog(box.get(), this);
    return alive && box && box->clickedButton() == ok && !platform::programEnding();
}

// Announces each item of the list to the hub as a newly created file. It reads the list itself, so
// it must run before the list is destroyed.
void DVBoxWindow::returnItemsToDesktop(DeskBoxList *list)
{
    JSTabNode tab;
    list->dumpTab(tab);
    // Only an existing host window is asked: without one the files simply
    // stay where they are, on the desktop.
    if (IBoxHub *hub = boxHub()) {
        for (const JSItemNode &item : tab.items) {
            hub->postFileCreated(item.path);
        }
    }
}

void DVBoxWindow::closeTab(int index)
{
    // The question waits in a loop of its own: the box, the tab or its
    // place among the tabs may change meanwhile.
    const QPointer<DVBoxWindow> alive(this);
    const QPointer<DeskBoxList> list = qobject_cast<DeskBoxList *>(tabWidget_->widget(index));
    if (!list) {
        return;
    }
    if (!confirmCloseTab(!list->records().empty()) || !alive || !list) {
        return;
    }
    // The index passed in may be stale after the question, so it is taken again from the list.
    index = tabWidget_->indexOf(list);
    if (index < 0) {
        return;
    }
    // deleteLater only queues the deletion; the list stays valid for the calls below until control
    // is back in the event loop.
    list->deleteLater();
    tabWidget_->removeTab(index);
    returnItemsToDesktop(list);
    notifyContentChanged();
    if (tabWidget_->count() == 0) {
        // Emitted last: nothing touches the box after its receivers have run.
        emit sigEmpty();
    }
}

// Removes a page without asking. A null or unknown page removes nothing, but the notice still goes
// out, and so does sigEmpty if no tab is left.
void DVBoxWindow::removeTab(QWidget *page)
{
    const int index = page ? tabWidget_->indexOf(page) : -1;
    if (index >= 0) {
        page->deleteLater();
        tabWidget_->removeTab(index);
        if (auto *list = qobject_cast<DeskBoxList *>(page)) {
            returnItemsToDesktop(list);
        }
    }
    notifyContentChanged();
    if (tabWidget_->count() == 0) {
        emit sigEmpty();
    }
}

void DVBoxWindow::onTabDropped(const QString &srcBoxId, int srcIndex, const QString &dstBoxId, int at)
{
    if (manager_) {
        manager_->moveTabToBox(srcBoxId.toStdString(), srcIndex, dstBoxId.toStdString(), at);
    }
}

void DVBoxWindow::switchTab(int delta)
{
    const int n = tabWidget_->count();
    if (delta == 0 || n < 2) {
        return;
    }
    const int c = std::max(0, tabWidget_->currentIndex());
    // The second modulo is for steps to the left, since % keeps the sign in C++: with three tabs,
    // -1 from tab 0 gives -1 % 3 = -1, then (-1 + 3) % 3 = 2.
    tabWidget_->setCurrentIndex(((c + delta) % n + n) % n);
}

void DVBoxWindow::linkTodoList()
{
    IBoxHub *hub = boxHub();
    if (!hub) {
        return;
    }
    const QList<QPair<QString, QString>> lists = hub->listTodoLists();
    if (lists.isEmpty()) {
        return;
    }
    QStringList names;
    for (const auto &entry : lists) {
        names << entry.first;
    }
    bool ok = false;
    const QPointer<DVBoxWindow> alive(this);
    const QString chosen = QInputDialog::getItem(messageParentFor(this), tr("关联待办清单"),
                                                 tr("选择要关联到这个盒子的待办清单："), names, 0, false, &ok);
    // A box removed while the question waited links nothing; a list deleted
    // meanwhile is refused by the to-do list by its id.
    if (!ok || !alive || platform::programEnding()) {
        return;
    }
    // The dialog gives back only the chosen text, so the id is found by name in the pairs read
    // before the question.
    for (const auto &entry : lists) {
        if (entry.first == chosen) {
            hub->linkTodoListToBox(entry.second, id_);
            return;
        }
    }
}

void DVBoxWindow::notifyContentChanged()
{
    if (!tabWidget_ || !titleBar_) {
        return;
    }
    emit sigContentChanged();
    refreshCounts();
}

void DVBoxWindow::refreshCounts()
{
    if (!tabWidget_ || !titleBar_) {
        return;
    }
    if (!searchText_.isEmpty()) {
        // The search runs again because changed items change the hits. It may also switch the
        // current tab, so the title is set after it.
        titleBar_->setSearchResult(applySearch(), true);
    }
    tabWidget_->tabBar()->update();
    updateTitle();
}

// The signal goes out on every call; only the refresh of the counts is put off and merged.
void DVBoxWindow::boxContentChanged()
{
    emit sigContentChanged();
    // The tabs and the title show the new counts together, once the list is done.
    if (countsPending_) {
        return;
    }
    countsPending_ = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the refresh, so that a change arising during it books another one. With
        // the box as context, the timer does nothing once the box is gone.
        countsPending_ = false;
        refreshCounts();
    });
}

// Merges the signal as well as the refresh: ten calls before the event loop runs again give one
// notifyContentChanged.
void DVBoxWindow::scheduleContentChanged()
{
    if (contentPending_) {
        return;
    }
    contentPending_ = true;
    QTimer::singleShot(0, this, [this] {
        contentPending_ = false;
        notifyContentChanged();
    });
}

void DVBoxWindow::updateTitle()
{
    if (!tabWidget_ || !titleBar_) {
        return;
    }
    titleBar_->setTabSteppingEnabled(tabWidget_->count() > 1);
    const int current = tabWidget_->currentIndex();
    if (current < 0) {
        titleBar_->setTitle(QString());
        return;
    }
    // The sum covers all lists, not just the current one: lists of 4 and 7 items show 11 beside
    // the name of the current tab.
    int total = 0;
    forEachList([&](DeskBoxList *list, int) {
        total += list->itemCount();
        return true;
    });
    titleBar_->setTitle(tr("%1 · 共 %2 项").arg(tabWidget_->tabText(current)).arg(total));
}

void DVBoxWindow::onSearchTextChanged(const QString &text)
{
    searchText_ = text;
    refreshSearch();
}

void DVBoxWindow::refreshSearch()
{
    // Runs for an empty text too, so that the lists receive it and drop the previous search.
    const int hits = applySearch();
    titleBar_->setSearchResult(hits, !searchText_.isEmpty());
    tabWidget_->tabBar()->update();
    updateTitle();
}

// Hands the search text to each list and returns the sum of the hits. If the current tab has none,
// it selects the nearest tab that has some.
int DVBoxWindow::applySearch()
{
    const int n = tabWidget_->count();
    std::vector<int> hits(static_cast<size_t>(n), 0);
    int total = 0;
    forEachList([&](DeskBoxList *list, int index) {
        hits[static_cast<size_t>(index)] = list->applySearch(searchText_);
        total += hits[static_cast<size_t>(index)];
        return true;
    });
    const int current = tabWidget_->currentIndex();
    // The test for a current tab must come before its hits are read, as the index is -1 without
    // one.
    if (searchText_.isEmpty() || current < 0 || hits[static_cast<size_t>(current)] > 0 || n < 2) {
        return total;
    }
    // Looks outwards, right before left at each distance. With current tab 2 and hits 3, 0, 0, 0,
    // 1, distance 1 finds nothing and distance 2 takes tab 4 before tab 0.
    for (int d = 1; d < n; ++d) {
        for (const int candidate : {current + d, current - d}) {
            if (candidate >= 0 && candidate < n && hits[static_cast<size_t>(candidate)] > 0) {
                tabWidget_->setCurrentIndex(candidate);
                return total;
            }
        }
    }
    return total;
}
