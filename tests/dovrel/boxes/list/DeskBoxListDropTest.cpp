// Drops on a box tab with synthetic drag events carrying real mime data over
// real files in the temporary desktop folder.
#include "BoxWindowFixture.h"
#include "dovrel/boxes/chrome/DVBoxTabWidget.h"
#include "dovrel/core/data/DataConfig.h"
#include "support/QtTestPaths.h"
#include "support/QtWait.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

// Drives a box list's drop handling by sending drag events straight to its viewport, then compares
// the rows, the records and the files on disk with what the drop should have done. A test builds a
// box with two tabs, selects rows or creates files, wraps the paths in mime data and hands that to
// the drop helper with a point, modifiers and sometimes a source list. The mime data's "drag-from"
// property, the modifiers and the source list are what tell the kinds of drop apart. Copies and
// moves of files finish later, so those tests wait for the result, while row order is checked
// right after the drop. The caller owns the mime data returned here.
QMimeData *boxDropMime(const QStringList &paths, int from)
{
    auto *mime = new QMimeData;
    QList<QUrl> urls;
    for (const QString &p : paths) {
        urls << QUrl::fromLocalFile(p);
    }
    mime->setUrls(urls);
    // Zero leaves the property unset, as for files dragged in from another program. The tests pass
    // 100 for a drag from the desktop and 200 for one from a box list.
    if (from) {
        mime->setProperty("drag-from", from);
    }
    return mime;
}

// A drop on the list's viewport; `source` stands for the drag's source widget.
void boxDropAt(DeskBoxList *list, QMimeData *mime, const QPoint &pos, Qt::KeyboardModifiers mods,
               QObject *source = nullptr)
{
    // All three actions are offered on both events, so the drops of the different tests differ in
    // modifiers, mime data and source, not in what the drag allows.
    const Qt::DropActions all = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    QDragEnterEvent enter(pos, all, mime, Qt::LeftButton, mods);
    QCoreApplication::sendEvent(list->viewport(), &enter);
    QDropEvent drop(QPointF(pos), all, mime, Qt::LeftButton, mods);
    // A drop event made by hand has no running drag behind it and so no source widget; the list is
    // told the source through this static setter instead. It is reset right after the drop, or a
    // later drop would inherit a stale source.
    DeskBoxList::setDropSourceForTest(source);
    QCoreApplication::sendEvent(list->viewport(), &drop);
    DeskBoxList::setDropSourceForTest(nullptr);
}

class BoxListDropTest : public BoxWindowTest {
protected:
    // Null when the page of that tab is not a DeskBoxList.
    DeskBoxList *listOf(DVBoxWindow *box, int tab)
    {
        return qobject_cast<DeskBoxList *>(box->tabWidget()->widget(tab));
    }
    DVBoxWindow *twoTabBox(const QStringList &first, const QStringList &second)
    {
        JSGridWindowNode record;
        record.tabs = {tabOf(QStringLiteral("One"), first), tabOf(QStringLiteral("Two"), second)};
        DVBoxWindow *box = makeBox(&record, QRect(100, 100, 700, 500));
        // Shown and given a round of events so that pending layout work can run before a test asks
        // for item rectangles.
        box->show();
        QCoreApplication::processEvents();
        return box;
    }
    // Matches the text the rows show, not file names: the rows made with the box are "a" for
    // a.txt, while dropped ones read "x.txt". A name that matches no row is passed over silently.
    void select(DeskBoxList *list, const QStringList &names)
    {
        list->clearSelection();
        for (int i = 0; i < list->count(); ++i) {
            list->item(i)->setSelected(names.contains(list->item(i)->text()));
        }
    }
};

// The same drop point is used with both settings. With append on, the point does not matter and x
// and y follow c; with it off, they go in before a, in the order of the mime data.
TEST_F(BoxListDropTest, DesktopMoveListsTheItemsInConsecutiveRowsAndTheFilesStay)
{
    for (bool append : {true, false}) {
        SCOPED_TRACE(append ? "append" : "insert");
        dataConfig()->setValue(QStringLiteral("box/drop_append"), append);
        DVBoxWindow *box = twoTabBox({QStringLiteral("a.txt"), QStringLiteral("b.txt"), QStringLiteral("c.txt")}, {});
        DeskBoxList *list = listOf(box, 0);
        ASSERT_EQ(list->count(), 3);
        const QString x = desktopFile(QStringLiteral("x.txt"));
        const QString y = desktopFile(QStringLiteral("y.txt"));
        // Left of the first item's centre, which means before it: insertion row 0.
        const QPoint beforeFirst = list->visualItemRect(list->item(0)).center() - QPoint(20, 0);
        std::unique_ptr<QMimeData> mime(boxDropMime({x, y}, 100));
        boxDropAt(list, mime.get(), beforeFirst, Qt::NoModifier);
        EXPECT_EQ(rowNames(*list), append ? QStringList({"a", "b", "c", "x.txt", "y.txt"})
                                         : QStringList({"x.txt", "y.txt", "a", "b", "c"}));
        EXPECT_EQ(list->sortMode(), 0);
        EXPECT_TRUE(QFileInfo::exists(x) && QFileInfo::exists(y)) << "the files stay in the desktop folder";
        // The second round builds its own box with the same three names.
        delete box;
    }
}

TEST_F(BoxListDropTest, DesktopCopyAnnouncesCopiesWithTheListAsReceiver)
{
    DVBoxWindow *box = twoTabBox({QStringLiteral("a.txt")}, {});
    DeskBoxList *list = listOf(box, 0);
    const QString x = desktopFile(QStringLiteral("x.txt"));
    std::unique_ptr<QMimeData> mime(boxDropMime({x}, 100));
    boxDropAt(list, mime.get(), QPoint(10, 10), Qt::ControlModifier);
    // The lock is taken afresh at each poll and released in between, so whoever records the
    // finished operation can get in.
    ASSERT_TRUE(dvtest::waitWithEvents([&] { QMutexLocker l(&recording().mutex); return recording().finished == 1; }));
    EXPECT_EQ(recording().receivers.value(0), static_cast<IFileChangeEvent *>(list));
    EXPECT_EQ(rowNames(*list), QStringList{"a"}) << "the copy arrives when the folder monitor reports it";
    // The original x.txt and its copy.
    EXPECT_EQ(QDir(desktopFolderPath()).entryList({"x*"}, QDir::Files).size(), 2);
}

TEST_F(BoxListDropTest, OutsideFilesGoIntoTheDesktopFolderAndNeverReplaceOne)
{
    DVBoxWindow *box = twoTabBox({QStringLiteral("a.txt")}, {});
    DeskBoxList *list = listOf(box, 0);
    QTemporaryDir outside;
    const QString source = outside.path() + "/a.txt";
    writeTextFile(source.toStdString(), "outside");
    std::unique_ptr<QMimeData> mime(boxDropMime({source}, 0));
    boxDropAt(list, mime.get(), QPoint(10, 10), Qt::ControlModifier);
    // The desktop folder already holds an a.txt from the box's own row, so the newcomer gets the
    // next free name. The two contents, "box test" and "outside", show which file is which.
    ASSERT_TRUE(dvtest::waitWithEvents([&] { return QFileInfo::exists(desktopFolderPath() + "/a (2).txt"); }));
    QFile kept(desktopFolderPath() + "/a.txt");
    kept.open(QIODevice::ReadOnly);
    EXPECT_EQ(kept.readAll(), QByteArray("box test"));
    EXPECT_TRUE(QFileInfo::exists(source));
    EXPECT_EQ(recording().receivers.value(0), static_cast<IFileChangeEvent *>(list));
}

TEST_F(BoxListDropTest, SiblingMoveKeepsColoursAndAnotherBoxChangesNothing)
{
    // With append on, the result does not depend on what lies under the point (10, 10).
    dataConfig()->setValue(QStringLiteral("box/drop_append"), true);
    DVBoxWindow *box = twoTabBox({QStringLiteral("a.txt"), QStringLiteral("b.txt")}, {QStringLiteral("c.txt")});
    DeskBoxList *one = listOf(box, 0);
    DeskBoxList *two = listOf(box, 1);
    one->records()[0]->color = QStringLiteral("#ff0000");
    select(one, {"a"});
    std::unique_ptr<QMimeData> mime(boxDropMime(one->selectedPaths(), 200));
    boxDropAt(two, mime.get(), QPoint(10, 10), Qt::NoModifier, one);
    EXPECT_EQ(rowNames(*one), QStringList{"b"});
    EXPECT_EQ(rowNames(*two), QStringList({"c", "a.txt"}));
    EXPECT_EQ(two->recordOf(two->item(1))->color, QStringLiteral("#ff0000"));

    DVBoxWindow *other = twoTabBox({QStringLiteral("d.txt")}, {});
    select(listOf(other, 0), {"d"});
    std::unique_ptr<QMimeData> foreign(boxDropMime(listOf(other, 0)->selectedPaths(), 200));
    // The same property value, 200, as in the move between sibling tabs; the source list belongs
    // to another box, and both lists must stay as they were.
    boxDropAt(two, foreign.get(), QPoint(10, 10), Qt::NoModifier, listOf(other, 0));
    EXPECT_EQ(rowNames(*two), QStringList({"c", "a.txt"}));
    EXPECT_EQ(rowNames(*listOf(other, 0)), QStringList{"d"});
}

// The drops share one list, and each starts from the order the one before it left.
TEST_F(BoxListDropTest, DropOnItsOwnSelectionReordersAndFolderDropsAreHandled)
{
    DVBoxWindow *box = twoTabBox({QStringLiteral("a.txt"), QStringLiteral("b.txt"), QStringLiteral("c.txt")}, {});
    QDir().mkpath(desktopFolderPath() + "/dir");
    DeskBoxList *list = listOf(box, 0);
    ASSERT_TRUE(list->addPathItem(desktopFolderPath() + "/dir", QString(), nullptr, -1, QString()));
    list->applyView(true);
    QCoreApplication::processEvents();

    // c dropped on itself, left of a: it moves to the front.
    select(list, {"c"});
    const QPoint leftOfA = list->visualItemRect(list->item(0)).center() - QPoint(20, 0);
    std::unique_ptr<QMimeData> mime(boxDropMime(list->selectedPaths(), 200));
    boxDropAt(list, mime.get(), leftOfA, Qt::NoModifier, list);
    EXPECT_EQ(rowNames(*list), QStringList({"c", "a", "b", "dir"}));
    // Rows and records are separate sequences that must be reordered together.
    EXPECT_EQ(recordNames(*list), QStringList({"c", "a", "b", "dir"}));

    // The folder dropped onto itself: refused but handled, no reorder.
    select(list, {"dir"});
    QListWidgetItem *dirItem = list->item(3);
    const QRect dirRect = list->visualItemRect(dirItem);
    // The icon rectangle is relative to the item's cell, so the cell's corner is added to get a
    // viewport point.
    const QPoint onDir = dirRect.topLeft() + list->recordOf(dirItem)->iconRect.center();
    // If the point missed the folder, the drops below would test reordering instead. It stays
    // valid for the last drop because the refused one moves nothing.
    ASSERT_EQ(list->itemAtDropPoint(onDir), dirItem);
    std::unique_ptr<QMimeData> self(boxDropMime(list->selectedPaths(), 200));
    boxDropAt(list, self.get(), onDir, Qt::NoModifier, list);
    EXPECT_EQ(rowNames(*list), QStringList({"c", "a", "b", "dir"}));
    EXPECT_TRUE(QFileInfo(desktopFolderPath() + "/dir").isDir());

    // b moved into the folder: the file moves and its row goes once it is gone.
    select(list, {"b"});
    std::unique_ptr<QMimeData> into(boxDropMime(list->selectedPaths(), 200));
    boxDropAt(list, into.get(), onDir, Qt::ShiftModifier, list);
    ASSERT_TRUE(dvtest::waitWithEvents([&] { return QFileInfo::exists(desktopFolderPath() + "/dir/b.txt"); }));
    EXPECT_TRUE(dvtest::waitWithEvents([&] { return rowNames(*list) == QStringList({"c", "a", "dir"}); }, 60000))
        << rowNames(*list).join(",").toStdString();
}

TEST_F(BoxListDropTest, DragImageIsClippedToTheViewportAndFadedWithAFallback)
{
    DVBoxWindow *box = twoTabBox({QStringLiteral("a.txt"), QStringLiteral("b.txt")}, {});
    DeskBoxList *list = listOf(box, 0);
    select(list, {"a", "b"});
    DeskBoxList::ItemDrag drag = list->buildItemDrag();
    // The mime data comes back as a raw pointer that the caller must free.
    std::unique_ptr<QMimeData> mime(drag.mime);
    EXPECT_EQ(mime->property("drag-from").toInt(), 200);
    EXPECT_EQ(mime->urls().size(), 2);
    ASSERT_FALSE(drag.pixmap.isNull());
    EXPECT_TRUE(QRect(QPoint(), list->viewport()->size()).contains(QRect(QPoint(), drag.pixmap.size())));
    const QImage image = drag.pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    int visible = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const int a = qAlpha(image.pixel(x, y));
            // Two alpha values only: empty, or faded to 70 of 255, about 27 percent.
            ASSERT_TRUE(a == 0 || a == 70) << a;
            visible += a == 70;
        }
    }
    // Without this a wholly transparent image would pass the loop.
    EXPECT_GT(visible, 100);
    QImage shot(image.size(), QImage::Format_ARGB32);
    shot.fill(QColor(40, 60, 90));
    // The painter is a temporary that ends with this statement, so painting is over before the
    // image is saved.
    QPainter(&shot).drawImage(0, 0, image);
    shot.save(dvtest::qShotsDir() + QStringLiteral("/box_drag_pixmap.png"));

    // Scrolled out of view: a 1 x 1 image at the press point.
    list->viewport()->resize(1, 1);
    list->resize(0, 0);
    QCoreApplication::processEvents();
    // a and b are still selected, so the tiny image comes from the collapsed viewport, not from an
    // empty selection.
    DeskBoxList::ItemDrag hidden = list->buildItemDrag();
    delete hidden.mime;
    EXPECT_EQ(hidden.pixmap.size(), QSize(1, 1));
}

} // namespace
