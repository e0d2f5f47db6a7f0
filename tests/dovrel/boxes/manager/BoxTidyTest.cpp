/*
 * Tidies desktop items into the tabs of a box and checks the tabs' order and names, the tab shown
 * afterwards and the keys handed back. The fixture writes a user file type table and then builds
 * the FileClassify that sorts the items by it. Test items are described by short names that
 * itemsFor turns into files, folders or missing paths on the test desktop. The manager's
 * tidyIntoBox takes these items with the table and returns the keys of those the box accepted.
 */
#include "BoxWindowFixture.h"
#include "dovrel/boxes/chrome/DVBoxTabWidget.h"
#include "dovrel/boxes/manager/DVBoxWinManager.h"
#include "dovrel/core/data/DataRoot.h"
#include "dovrel/items/filetypes/FileClassify.h"
#include "dovrel/items/grid/BaseGridItem.h"

#include <gtest/gtest.h>

class BoxTidyTest : public BoxDataTest {
protected:
    void SetUp() override
    {
        BoxDataTest::SetUp();
        // docx documents, png pictures, zip archives, cpp in a user group; xyz unknown.
        QList<FileTypeItem> items{{QStringLiteral("docx"), kFileGroupDocuments, {}},
                                  {QStringLiteral("png"), kFileGroupPictures, {}},
                                  {QStringLiteral("zip"), kFileGroupArchives, {}},
                                  {QStringLiteral("cpp"), 5000, {}},
                                  {QStringLiteral("nm"), 5001, {}}};
        // Group 5001 has no name on purpose: a tab made for it gets an empty title.
        QList<FileTypeGroup> groups{{5000, QStringLiteral("代码"), false}, {5001, QString(), false}};
        QList<FileTypeItem> keptItems;
        QList<FileTypeGroup> keptGroups;
        const QString path = FileClassify::UserTablePath();
        // Writing a file does not create its folder, so the folder is made first.
        QDir().mkpath(QFileInfo(path).path());
        writeTextFile(path.toStdString(), userFileTypeTableText(items, groups, keptItems, keptGroups).c_str());
        // Built after the table is on disk, so that the user groups above are known to it.
        table = std::make_unique<FileClassify>();
    }
    void TearDown() override
    {
        // Released before the base class takes down the environment the table came from.
        table.reset();
        BoxDataTest::TearDown();
    }
    // A name ending in "/" makes a folder, one starting with "!" gives a path at which nothing is
    // created, and any other name makes a file.
    QList<BaseGridItem> itemsFor(const QStringList &names)
    {
        QList<BaseGridItem> items;
        for (const QString &name : names) {
            QString path = desktopFolderPath() + QLatin1Char('/') + name;
            if (name.endsWith(QLatin1Char('/'))) {
                // The slash has to go: QFileInfo gives an empty file name for a path that ends in
                // one.
                path.chop(1);
                QDir().mkpath(path);
            } else if (!name.startsWith(QLatin1Char('!'))) {
                desktopFile(name);
            } else {
                path = desktopFolderPath() + QLatin1Char('/') + name.mid(1); // never created
            }
            BaseGridItem item;
            // Init fails for the missing path. Path and name are then set by hand, so that the
            // item still has a key and a suffix to be classified by.
            if (!item.Init(path, QString())) {
                item.path = path;
                item.name = QFileInfo(path).fileName();
            }
            items << item;
        }
        return items;
    }
    static QStringList tabNames(const DVBoxWindow *box)
    {
        QStringList names;
        for (int i = 0; i < box->tabWidget()->count(); ++i) {
            names << box->tabWidget()->tabText(i);
        }
        return names;
    }

    std::unique_ptr<FileClassify> table;
};


TEST_F(BoxTidyTest, MixedItemsGoIntoCategoryTabsInFirstOccurrenceOrder)
{
    // A new manager starts with one box holding one default tab. That tab stays at index 0, and
    // the category tabs follow it.
    DVBoxWinManager manager(hub());
    DVBoxWindow *box = manager.boxes().front();
    const QList<BaseGridItem> items =
        itemsFor({QStringLiteral("a.docx"), QStringLiteral("b.png"), QStringLiteral("c/"), QStringLiteral("d.zip"),
                  QStringLiteral("A.PNG"), QStringLiteral("e.xyz"), QStringLiteral("!gone.docx")});
    // The tabs appear as their categories first occur: a.docx makes tab 1, b.png tab 2, c tab 3,
    // d.zip tab 4 and e.xyz tab 5. A.PNG goes back to tab 2 and the missing docx points back to
    // tab 1.
    const QStringList keys = manager.tidyIntoBox(items, table.get());
    EXPECT_EQ(tabNames(box), (QStringList{DVBoxWindow::defaultTabName(1), QStringLiteral("文档"),
                                          QStringLiteral("图片"), QStringLiteral("文件夹"),
                                          QStringLiteral("压缩包"), QStringLiteral("其它")}));
    EXPECT_EQ(box->tabWidget()->currentIndex(), 1); // the last item was a document
    auto *pictures = qobject_cast<DeskBoxList *>(box->tabWidget()->widget(2));
    ASSERT_NE(pictures, nullptr);
    EXPECT_EQ(pictures->records().size(), 2u); // the upper-case suffix counts as png
    // The item the box could not list stays on the desktop.
    EXPECT_EQ(keys.size(), 6);
    EXPECT_FALSE(keys.contains(items.last().Key()));
    saveBoxShot(box, QStringLiteral("box-tidied"));
}

TEST_F(BoxTidyTest, ASecondTidyReusesTheCategoryTabEvenRenamed)
{
    DVBoxWinManager manager(hub());
    DVBoxWindow *box = manager.boxes().front();
    manager.tidyIntoBox(itemsFor({QStringLiteral("one.png"), QStringLiteral("x.xyz")}), table.get());
    ASSERT_EQ(tabNames(box).size(), 3);
    // After this the title no longer names the category, so the next tidy has to recognise the tab
    // by something other than its text.
    box->tabWidget()->setTabText(1, QStringLiteral("My pictures"));
    manager.tidyIntoBox(itemsFor({QStringLiteral("two.png"), QStringLiteral("main.cpp"), QStringLiteral("m.nm")}),
                        table.get());
    EXPECT_EQ(tabNames(box), (QStringList{DVBoxWindow::defaultTabName(1), QStringLiteral("My pictures"),
                                          QStringLiteral("其它"), QStringLiteral("代码"), QString()}));
    EXPECT_EQ(qobject_cast<DeskBoxList *>(box->tabWidget()->widget(1))->records().size(), 2u);
    // Tab 4 is the untitled one made for "m.nm", the last item of the call.
    EXPECT_EQ(box->tabWidget()->currentIndex(), 4);

    // Without a box the tidy makes one.
    manager.removeBox(box);
    // No events are processed after the removal, so the new box comes from the tidy itself and is
    // there when the call returns. It has its default tab in front of the category tab, like a box
    // made at the start.
    const QStringList keys = manager.tidyIntoBox(itemsFor({QStringLiteral("three.png")}), table.get());
    ASSERT_EQ(manager.boxes().size(), 1u);
    EXPECT_EQ(keys.size(), 1);
    EXPECT_EQ(tabNames(manager.boxes().front()), (QStringList{DVBoxWindow::defaultTabName(1), QStringLiteral("图片")}));
}
