/*
 * Checks the two menus of a box's list: the one for an item, with its row of colour swatches, and
 * the one for empty space, with view, sort and new-file entries. A menu is built, shown or
 * triggered, and its choice applied in a separate step, runItemMenuChoice, after which the item
 * records and the saved document are compared. Where saved items are needed, the document is
 * written before the manager that loads it is made. The colour row's hit test is also checked
 * alone, with hand-made geometry.
 */
#include "BoxWindowFixture.h"
#include "dovrel/boxes/chrome/DVBoxTabWidget.h"
#include "dovrel/boxes/list/BoxColourRow.h"
#include "dovrel/boxes/manager/DVBoxWinManager.h"
#include "dovrel/core/base/FileUtil.h"
#include "dovrel/core/data/DataRoot.h"
#include "dovrel/core/data/LayoutFiles.h"
#include "dovrel/items/layout/LayoutDocuments.h"
#include "platform/registry/Registry.h"
#include "support/QtTestPaths.h"
#include "support/QtWait.h"

#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>

TEST(BoxColourRowTest, SizeAtAFractionalScale)
{
    // Both sides grow with the scale: 178 * 1.5 = 267 and 26 * 1.5 = 39.
    EXPECT_EQ(BoxColourRow(1.5, QString()).sizeHint(), QSize(267, 39));
    EXPECT_EQ(BoxColourRow(1.0, QString()).sizeHint(), QSize(178, 26));
}

TEST(BoxColourRowTest, HitTestTable)
{
    BoxColourRowGeometry g;
    g.left = 100;
    g.right = 550;
    g.top = 20;
    g.bottom = 46;
    g.firstSlotX = 105;
    g.slotWidth = 48;
    g.diameter = 16;
    g.valid = true;
    // Swatches span 16 + 2 px on each side of slot offset a = 16: 14..34 within each slot.
    const struct {
        QPoint at;
        int slot;
    } cases[] = {
        {{105 + 24, 30}, 0},      {{105 + 48 * 3 + 14, 30}, 3}, {{105 + 48 * 3 + 34, 30}, 3},
        {{105 + 48 * 3 + 13, 30}, -1}, {{105 + 48 * 3 + 35, 30}, -1}, {{105 + 48 * 8 + 24, 30}, 8},
        {{105 + 48 * 7 + 24, 19}, -1}, {{105 + 48 * 7 + 24, 46}, -1}, {{102, 30}, -1},
        {{549, 30}, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.at.x());
        EXPECT_EQ(boxColourRowHit(g, c.at), c.slot);
    }
    g.valid = false;
    // The same point hit slot 0 above, so the miss comes from the valid flag alone.
    EXPECT_EQ(boxColourRowHit(g, {105 + 24, 30}), -1);
    g.valid = true;
    g.diameter = 0; // read as 16
    EXPECT_EQ(boxColourRowHit(g, {105 + 24, 30}), 0);
}

class BoxListMenuTest : public BoxDataTest {};

TEST_F(BoxListMenuTest, ColourRowRingsASharedColourAndAPickIsSaved)
{
    JSBoxesNode doc;
    JSGridWindowNode box;
    box.id = "coloured";
    box.tabs = {tabOf(QStringLiteral("T"), {QStringLiteral("a.txt"), QStringLiteral("b.txt"), QStringLiteral("c.txt")})};
    // Two items share a colour and the third has none, which gives both a common colour and,
    // later, a mixed selection.
    box.tabs[0].items[0].color = QStringLiteral("#3E63DD");
    box.tabs[0].items[1].color = QStringLiteral("#3E63DD");
    doc.boxes.push_back(box);
    // Has to be on disk before the manager is made, since the manager builds its boxes from it.
    ASSERT_TRUE(atomicWriteFile(boxPublicFilePath(), doc.ToJson()));
    DVBoxWinManager manager(hub());
    auto *list = qobject_cast<DeskBoxList *>(manager.boxes().front()->tabWidget()->widget(0));
    ASSERT_EQ(list->count(), 3);

    // Item 0 is selected but the menu is built on item 1; the choice made below must reach both.
    list->item(0)->setSelected(true);
    DeskBoxList::ItemMenu shared = list->buildItemMenu(list->item(1));
    EXPECT_EQ(shared.colourRow->currentColour(), QStringLiteral("#3E63DD"));
    // Rename and to-do stand just before the shell's last two entries.
    const QList<QAction *> actions = shared.menu->actions();
    ASSERT_GE(actions.size(), 5);
    EXPECT_EQ(actions[0], shared.colourAction);
    // Counted from the end, because the number of entries before these can vary. The check for at
    // least 5 keeps the indexes in range and the colour entry apart from them.
    EXPECT_EQ(actions[actions.size() - 4], shared.renameAction);
    EXPECT_EQ(actions[actions.size() - 3], shared.todoAction);
    for (QAction *a : actions) {
        // An entry with this text would be a second rename beside renameAction.
        EXPECT_NE(a->text(), QStringLiteral("重命名(&M)"));
    }
    shared.menu->popup(list->viewport()->mapToGlobal(QPoint(20, 20)));
    // The row's geometry becomes valid some time after the menu is shown; a point worked out
    // earlier would rest on unset numbers.
    ASSERT_TRUE(dvtest::waitWithEvents([&] { return shared.colourRow->geometry().valid; }));
    shared.menu->grab().save(dvtest::qShotsDir() + QStringLiteral("/box-item-menu.png"));

    // Pick the clearing swatch: both selected items lose their colour.
    const BoxColourRowGeometry &g = shared.colourRow->geometry();
    // The geometry is in global coordinates, so the middle of slot 8 is worked out there and then
    // mapped into the row for the event's local position.
    const QPoint slot8(g.firstSlotX + 8 * g.slotWidth + g.slotWidth / 2, (g.top + g.bottom) / 2);
    const QPoint local = shared.colourRow->mapFromGlobal(slot8);
    QMouseEvent press(QEvent::MouseButtonPress, local, slot8, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(shared.colourRow, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, slot8, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(shared.colourRow, &release);
    // Applies the click that the row has kept, so it must come before the menu and its parts are
    // deleted.
    list->runItemMenuChoice(shared, nullptr);
    delete shared.menu;
    EXPECT_TRUE(list->recordOf(list->item(0))->color.isEmpty());
    EXPECT_TRUE(list->recordOf(list->item(1))->color.isEmpty());
    // Saving happens later, so the file is read again until it parses and has no color key left.
    // An item without a colour is thus written without the key.
    ASSERT_TRUE(dvtest::waitWithEvents([&] {
        JSBoxesNode saved;
        std::string text;
        return readWholeFile(boxPublicFilePath(), text) && saved.FromJson(text) &&
               text.find("\"color\"") == std::string::npos;
    }));

    // Mixed colours: no ring.
    list->recordOf(list->item(0))->color = QStringLiteral("#E5484D");
    list->item(2)->setSelected(true);
    DeskBoxList::ItemMenu mixed = list->buildItemMenu(list->item(0));
    EXPECT_TRUE(mixed.colourRow->currentColour().isEmpty());
    delete mixed.menu;
}

// The right press that opens the menu is released over the open menu: when
// that release lands on a swatch it must neither close the menu nor colour the
// item. Only a click that pressed and released on the row picks.
TEST_F(BoxListMenuTest, ColourRowIgnoresTheReleaseOfThePressThatOpenedTheMenu)
{
    JSBoxesNode doc;
    JSGridWindowNode box;
    box.id = "release";
    box.tabs = {tabOf(QStringLiteral("T"), {QStringLiteral("a.txt")})};
    doc.boxes.push_back(box);
    ASSERT_TRUE(atomicWriteFile(boxPublicFilePath(), doc.ToJson()));
    DVBoxWinManager manager(hub());
    auto *list = qobject_cast<DeskBoxList *>(manager.boxes().front()->tabWidget()->widget(0));
    ASSERT_EQ(list->count(), 1);

    DeskBoxList::ItemMenu parts = list->buildItemMenu(list->item(0));
    parts.menu->popup(list->viewport()->mapToGlobal(QPoint(20, 20)));
    // Both are needed: valid geometry to aim at a swatch, and a visible menu so that its staying
    // open means something.
    ASSERT_TRUE(dvtest::waitWithEvents([&] { return parts.colourRow->geometry().valid && parts.menu->isVisible(); }));
    const BoxColourRowGeometry &g = parts.colourRow->geometry();
    const QPoint red = parts.colourRow->mapFromGlobal(
        QPoint(g.firstSlotX + g.slotWidth / 2, (g.top + g.bottom) / 2));

    // The stray release of the opening right press.
    QTest::mouseRelease(parts.colourRow, Qt::RightButton, Qt::NoModifier, red);
    // Time for a menu that wrongly reacts to the release to close.
    QTest::qWait(50);
    EXPECT_TRUE(parts.menu->isVisible()) << "the menu stays open";
    EXPECT_FALSE(parts.colourRow->clicked());
    // Applying a menu without a click on the row must leave the item's colour as it was.
    list->runItemMenuChoice(parts, nullptr);
    EXPECT_TRUE(list->recordOf(list->item(0))->color.isEmpty()) << "nothing picked by itself";

    // Pressed on the row, released off it: no pick either.
    QTest::mousePress(parts.colourRow, Qt::LeftButton, Qt::NoModifier, red);
    // Built by hand so that the row itself gets a release at a point outside it, as it would while
    // it holds the mouse after a press.
    QMouseEvent away(QEvent::MouseButtonRelease, QPoint(-30, -30), parts.colourRow->mapToGlobal(QPoint(-30, -30)),
                     Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(parts.colourRow, &away);
    EXPECT_FALSE(parts.colourRow->clicked());

    // A real click on the red swatch picks it and closes the menu.
    QTest::mouseClick(parts.colourRow, Qt::LeftButton, Qt::NoModifier, red);
    EXPECT_TRUE(parts.colourRow->clicked());
    EXPECT_TRUE(dvtest::waitWithEvents([&] { return !parts.menu->isVisible(); }));
    list->runItemMenuChoice(parts, nullptr);
    // Slot numbers and the colour table run in step: slot 0 gives entry 0.
    EXPECT_EQ(list->recordOf(list->item(0))->color, QString::fromLatin1(kBoxItemColours[0]));
    delete parts.menu;
}

TEST_F(BoxListMenuTest, BlankMenuViewSortAndNewEntriesFromTheRegistry)
{
    DVBoxWindow *box = makeBox();
    auto *list = qobject_cast<DeskBoxList *>(box->tabWidget()->widget(0));
    // buildBlankMenu hands the menu over to the caller, so the pointer here deletes it.
    std::unique_ptr<QMenu> menu(list->buildBlankMenu());
    const QList<QAction *> top = menu->actions();
    ASSERT_EQ(top.size(), 3);
    QMenu *view = top[0]->menu();
    QStringList checked;
    for (QAction *a : view->actions()) {
        if (a->isChecked()) {
            checked << a->text();
        }
    }
    EXPECT_EQ(checked, QStringList{QStringLiteral("中图标")});
    QStringList sorts;
    for (QAction *a : top[1]->menu()->actions()) {
        sorts << a->text();
        // Sorting is a single act and not a lasting mode, so these entries carry no check mark,
        // unlike the view entries.
        EXPECT_FALSE(a->isCheckable());
    }
    EXPECT_EQ(sorts, (QStringList{QStringLiteral("名称"), QStringLiteral("大小"), QStringLiteral("项目类型"),
                                  QStringLiteral("修改日期")}));
    // Triggering the first view entry takes effect at once: the list goes to view type 96.
    view->actions()[0]->trigger();
    EXPECT_EQ(list->viewType(), 96);

    // Without registry entries: the built-in text document.
    QList<DeskBoxList::NewFileType> types = DeskBoxList::newFileTypes();
    ASSERT_EQ(types.size(), 1);
    EXPECT_EQ(types[0].extension, QStringLiteral(".txt"));
    EXPECT_EQ(types[0].name, QStringLiteral("文本文档"));

    using platform::Hive;
    using platform::Registry;
    // Five entries are listed, but just .md and .txt come back as types, in the order listed.
    ASSERT_EQ(Registry::setValue(Hive::CurrentUser,
                                 "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Discardable\\PostSetup\\ShellNew",
                                 "Classes", platform::RegValue::fromStrings({".md", "Folder", ".txt", "", ".lnk"})),
              platform::kOk);
    // A type's name is found in two steps: the key .md gives MarkdownFile, and the key
    // MarkdownFile gives Markdown 文档. For .txt the registered 文本文件 takes the place of the built-in
    // name.
    Registry::setString(Hive::ClassesRoot, ".md", "", "MarkdownFile");
    Registry::setString(Hive::ClassesRoot, "MarkdownFile", "", "Markdown 文档");
    Registry::setString(Hive::ClassesRoot, ".txt", "", "txtfile");
    Registry::setString(Hive::ClassesRoot, "txtfile", "", "文本文件");
    types = DeskBoxList::newFileTypes();
    ASSERT_EQ(types.size(), 2);
    EXPECT_EQ(types[0].extension, QStringLiteral(".md"));
    EXPECT_EQ(types[0].name, QStringLiteral("Markdown 文档"));
    EXPECT_EQ(types[1].extension, QStringLiteral(".txt"));
    EXPECT_EQ(types[1].name, QStringLiteral("文本文件"));

    // The first menu was built before these entries were registered, so a new one is needed to
    // show them.
    menu.reset(list->buildBlankMenu());
    QStringList fresh;
    for (QAction *a : menu->actions()[2]->menu()->actions()) {
        fresh << a->text();
    }
    // The folder entry comes first, then one without text, then the file types in the order
    // newFileTypes returned them.
    EXPECT_EQ(fresh, (QStringList{QStringLiteral("文件夹"), QString(), QStringLiteral("Markdown 文档"),
                                  QStringLiteral("文本文件")}));
}
