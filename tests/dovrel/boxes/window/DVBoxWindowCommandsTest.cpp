/*
 * Drives a box window through its commands: closing and removing tabs, stepping, searching, adding
 * tabs and files, and its menu. Each test builds its box with makeBox, from a saved record where
 * given tabs or files are needed, and reads the outcome from the tab widget, the title bar, the
 * signals and the calls the fixture's host has recorded. Signal spies are attached before the
 * action they watch, and the answer to a question is set before the call that asks it. Work that
 * the box puts off shows up only once events have been processed.
 */
#include "BoxWindowFixture.h"
#include "dovrel/boxes/chrome/DVBoxTabWidget.h"
#include "dovrel/boxes/chrome/DVGridTitleBar.h"
#include "support/QtTestPaths.h"

#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <gtest/gtest.h>


// With no items in the tab, the question speaks only of dissolving the box and nothing is handed
// back to the desktop. The box object outlives the close, as the reads below rely on: it reports
// through sigEmpty that its last tab has gone.
TEST_F(BoxWindowTest, ClosingTheOnlyTabEmptiesTheBox)
{
    DVBoxWindow *box = makeBox();
    QSignalSpy empty(box, &DVBoxWindow::sigEmpty);
    answerNextMessageBox(true);
    box->closeTab(0);
    EXPECT_EQ(askedText, QStringLiteral("此格子将被解散，确定解散格子吗"));
    EXPECT_EQ(box->tabWidget()->count(), 0);
    EXPECT_EQ(empty.count(), 1);
    EXPECT_TRUE(recording().created.isEmpty());
}

// The files are listed as c, a, b, so that returning them sorted by name would not pass for
// returning them in the tab's order.
TEST_F(BoxWindowTest, ClosingATabReturnsItsItemsInOrderAndCancelKeepsIt)
{
    JSGridWindowNode record;
    record.tabs = {tabOf(QStringLiteral("Docs"), {QStringLiteral("c.txt"), QStringLiteral("a.txt"),
                                                  QStringLiteral("b.txt")}),
                   tabOf(QStringLiteral("Other"), {})};
    DVBoxWindow *box = makeBox(&record);
    QSignalSpy empty(box, &DVBoxWindow::sigEmpty);
    QSignalSpy changed(box, &DVBoxWindow::sigContentChanged);

    // Refusing must leave both tabs in place and send nothing to the desktop. The question differs
    // from the one for an empty tab because this tab holds files.
    answerNextMessageBox(false);
    box->closeTab(0);
    EXPECT_EQ(askedText, QStringLiteral("图标将被还原到桌面，确定解散格子吗"));
    EXPECT_EQ(box->tabWidget()->count(), 2);
    EXPECT_TRUE(recording().created.isEmpty());

    // An answer serves one question, so the second close needs its own.
    answerNextMessageBox(true);
    box->closeTab(0);
    const QString desk = desktopFolderPath() + QLatin1Char('/');
    EXPECT_EQ(recording().created, (QStringList{desk + "c.txt", desk + "a.txt", desk + "b.txt"}));
    EXPECT_EQ(box->tabWidget()->count(), 1);
    EXPECT_EQ(box->tabWidget()->tabText(0), QStringLiteral("Other"));
    // One tab is left, so the box is not empty yet.
    EXPECT_EQ(empty.count(), 0);
    EXPECT_GE(changed.count(), 1);

    // Without a host window the files stay on the desktop and nothing is asked of a hub.
    setBoxHubProvider([]() -> IBoxHub * { return nullptr; });
    // No answer is prepared, as removeTab doesn't ask. It takes the last tab, so sigEmpty goes
    // from 0 to 1, while the three files returned earlier remain the only ones recorded.
    box->removeTab(box->tabWidget()->widget(0));
    EXPECT_EQ(empty.count(), 1);
    EXPECT_EQ(recording().created.size(), 3);
}

// With four tabs, one step back from 0 leads to 3 and one step on from 3 leads to 0. A step of 0
// stays where it is.
TEST_F(BoxWindowTest, SteppingWrapsAround)
{
    DVBoxWindow *box = makeBox();
    box->switchTab(1); // one tab: nothing
    EXPECT_EQ(box->tabWidget()->currentIndex(), 0);
    for (int i = 0; i < 3; ++i) {
        box->addNewTab();
    }
    box->tabWidget()->setCurrentIndex(0);
    box->switchTab(-1);
    EXPECT_EQ(box->tabWidget()->currentIndex(), 3);
    box->switchTab(1);
    EXPECT_EQ(box->tabWidget()->currentIndex(), 0);
    box->switchTab(0);
    EXPECT_EQ(box->tabWidget()->currentIndex(), 0);
}

// The search moves to the closest tab with hits, and of two equally close tabs takes the later.
// From tab 2, tabs 1 and 3 are both one step away, so 3 is chosen.
TEST_F(BoxWindowTest, SearchMovesToTheNearestTabWithHitsLaterFirst)
{
    // Matches of "apple" per tab: (0, 2, 0, 3).
    JSGridWindowNode record;
    record.tabs = {tabOf(QStringLiteral("A"), {QStringLiteral("pear.txt")}),
                   tabOf(QStringLiteral("B"), {QStringLiteral("apple-1.txt"), QStringLiteral("apple-2.txt")}),
                   tabOf(QStringLiteral("C"), {QStringLiteral("plum.txt")}),
                   tabOf(QStringLiteral("D"), {QStringLiteral("apple-3.txt"), QStringLiteral("apple-4.txt"),
                                               QStringLiteral("apple-5.txt")})};
    record.current = 2;
    DVBoxWindow *box = makeBox(&record);
    ASSERT_EQ(box->tabWidget()->currentIndex(), 2);

    box->onSearchTextChanged(QStringLiteral("   "));
    EXPECT_EQ(box->tabWidget()->currentIndex(), 2); // blanks: no search, no move
    box->onSearchTextChanged(QString());
    EXPECT_EQ(box->tabWidget()->currentIndex(), 2);

    box->onSearchTextChanged(QStringLiteral("apple"));
    EXPECT_EQ(box->tabWidget()->currentIndex(), 3); // distance 1: the later tab first
    // The total covers all tabs and not just the current one: 2 + 3 = 5.
    EXPECT_EQ(box->applySearch(), 5);
    EXPECT_EQ(box->titleBar()->hitLabel()->text().contains(QLatin1Char('5')), true);

    // (2, 0, 0) with the last tab current: the first tab, two steps back.
    JSGridWindowNode second;
    second.tabs = {tabOf(QStringLiteral("X"), {QStringLiteral("kiwi-1.txt"), QStringLiteral("kiwi-2.txt")}),
                   tabOf(QStringLiteral("Y"), {QStringLiteral("fig.txt")}), tabOf(QStringLiteral("Z"), {})};
    second.current = 2;
    DVBoxWindow *other = makeBox(&second);
    // The capitals still find the kiwi files, so letter case is ignored.
    other->onSearchTextChanged(QStringLiteral("KIWI"));
    EXPECT_EQ(other->tabWidget()->currentIndex(), 0);
    // No tab has hits: the current tab stays.
    other->tabWidget()->setCurrentIndex(1);
    other->onSearchTextChanged(QStringLiteral("mango"));
    EXPECT_EQ(other->tabWidget()->currentIndex(), 1);
}

// The title takes its name from the current tab but its number from all of them: 2 + 5 = 7.
TEST_F(BoxWindowTest, TitleSumsAllTabsAndNewTabsAreNumberedByCount)
{
    JSGridWindowNode record;
    record.tabs = {tabOf(QStringLiteral("新建格子 1"), {QStringLiteral("one.txt"), QStringLiteral("two.txt")}),
                   tabOf(QStringLiteral("新建格子 3"), {QStringLiteral("3.txt"), QStringLiteral("4.txt"),
                                                         QStringLiteral("5.txt"), QStringLiteral("6.txt"),
                                                         QStringLiteral("7.txt")})};
    DVBoxWindow *box = makeBox(&record);
    EXPECT_EQ(box->titleBar()->titleLabel()->text(), QStringLiteral("新建格子 1 · 共 7 项"));

    // A search hiding rows still counts every item.
    box->onSearchTextChanged(QStringLiteral("one"));
    EXPECT_EQ(box->titleBar()->titleLabel()->text(), QStringLiteral("新建格子 1 · 共 7 项"));
    box->onSearchTextChanged(QString());

    QSignalSpy changed(box, &DVBoxWindow::sigContentChanged);
    box->addNewTab();
    EXPECT_EQ(box->tabWidget()->count(), 3);
    // The number is the tab count after adding, not the next unused one: two tabs make the new one
    // the third, even though a tab of that name exists. It is empty, so the total stays at 7.
    EXPECT_EQ(box->tabWidget()->tabText(2), QStringLiteral("新建格子 3"));
    EXPECT_EQ(box->tabWidget()->currentIndex(), 2);
    EXPECT_EQ(box->titleBar()->titleLabel()->text(), QStringLiteral("新建格子 3 · 共 7 项"));
    EXPECT_GE(changed.count(), 1);
}

// Three additions in one go must give a single signal, sent once the event loop runs and not
// during the calls.
TEST_F(BoxWindowTest, ListChangesCoalesceIntoOneContentNotice)
{
    DVBoxWindow *box = makeBox();
    // Delivers any notice still waiting from building the box, which would otherwise be counted
    // with those of the test.
    QCoreApplication::processEvents();
    QSignalSpy changed(box, &DVBoxWindow::sigContentChanged);
    auto *list = qobject_cast<DeskBoxList *>(box->tabWidget()->widget(0));
    for (const char *name : {"p.txt", "q.txt", "r.txt"}) {
        ASSERT_TRUE(list->addPathItem(desktopFile(QString::fromLatin1(name)), QString(), nullptr, -1, QString()));
    }
    EXPECT_EQ(changed.count(), 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(box->titleBar()->titleLabel()->text(), DVBoxWindow::defaultTabName(1) + QStringLiteral(" · 共 3 项"));
    // Returns how many files were added: the empty path is passed over, so two entries give 1.
    EXPECT_EQ(box->addFilesToCurrentList({desktopFile(QStringLiteral("s.txt")), QString()}), 1);
}

// Holds the menu to its exact entries and order. buildBoxMenu hands the menu to the caller, hence
// the unique_ptr.
TEST_F(BoxWindowTest, BoxMenuEntriesInOrder)
{
    DVBoxWindow *box = makeBox();
    std::unique_ptr<QMenu> menu(box->buildBoxMenu());
    QStringList texts;
    for (QAction *action : menu->actions()) {
        texts << action->text();
    }
    EXPECT_EQ(texts, (QStringList{QStringLiteral("整理到盒子"), QStringLiteral("新建格子"),
                                  QStringLiteral("关联待办清单..."), QStringLiteral("工具箱"),
                                  QStringLiteral("设置中心")}));
    EXPECT_FALSE(menu->actions()[0]->icon().isNull());
    EXPECT_TRUE(menu->actions()[2]->icon().isNull());
    EXPECT_GE(menu->minimumWidth(), 200);
    // popup returns at once, where exec would block the test until the menu is closed.
    menu->popup(box->mapToGlobal(QPoint(200, 60)));
    QCoreApplication::processEvents();
    menu->grab().save(dvtest::qShotsDir() + QStringLiteral("/box-menu.png"));

    // The entries are picked by position, which the comparison above has confirmed. The first asks
    // the host to tidy once; the second adds a tab, taking the box from 1 to 2.
    menu->actions()[0]->trigger();
    EXPECT_EQ(recording().tidies, 1);
    menu->actions()[1]->trigger();
    EXPECT_EQ(box->tabWidget()->count(), 2);
}
