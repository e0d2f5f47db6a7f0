// Drags on the hub with synthetic drag events carrying real mime data over
// real files: the hub's own item drags, box-list drags and files from other
// programs, dropped on the empty desktop or on items.
#include "HubTestFixture.h"
#include "TestShots.h"
#include "core/FakeScreens.h"

#include "dovrel/desktop/HubTabSplit.h"
#include "dovrel/items/shell/PixmapHelpers.h"

#include <QApplication>
#include <QDrag>
#include <QPainter>
#include <QDir>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QUrl>

#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Collects Qt's debug lines while it lives.
class HubDragDebugCapture {
public:
    // Takes over Qt's process-wide message handler and keeps the old one for the destructor.
    // Messages that arrive meanwhile are not passed on to the old handler, so they don't reach the
    // usual output while a capture lives.
    HubDragDebugCapture() { previous_ = qInstallMessageHandler(&HubDragDebugCapture::handle); }
    ~HubDragDebugCapture()
    {
        // The old handler goes back first, so no new line is added after the clearing. The list is
        // static and outlives the object, and clearing it lets the next capture start empty.
        qInstallMessageHandler(previous_);
        take();
    }
    HubDragDebugCapture(const HubDragDebugCapture &) = delete;
    HubDragDebugCapture &operator=(const HubDragDebugCapture &) = delete;
    // The lines so far, then forgets them.
    static QStringList take()
    {
        // Qt calls a message handler on whichever thread logs, so both the reading and the adding
        // hold this mutex. The swap returns the lines and empties the shared list in one step
        // under the lock.
        std::lock_guard<std::mutex> lock(mutex());
        QStringList out;
        out.swap(lines());
        return out;
    }

private:
    // qInstallMessageHandler takes a plain function pointer, which has no object to go with it.
    // That is why the handler, the mutex and the list are static.
    static void handle(QtMsgType type, const QMessageLogContext &, const QString &text)
    {
        if (type == QtDebugMsg) {
            std::lock_guard<std::mutex> lock(mutex());
            lines() << text;
        }
    }
    static std::mutex &mutex()
    {
        static std::mutex m;
        return m;
    }
    static QStringList &lines()
    {
        static QStringList l;
        return l;
    }
    QtMessageHandler previous_ = nullptr;
};

// Fixture for drags sent as synthetic events, so no real pointer or QDrag::exec loop is needed.
// The tests mark where a drag starts with the mime property "drag-from": 100 for the hub's own
// items, 200 for a box list, 300 for a box tab, and no property for files from another program.
class HubDragTest : public HubTest {
protected:
    // Makes three files and a folder before the hub is built, so that tests can look up their
    // items as soon as this returns. The window is shown and exposed first because the tests send
    // it mouse and drag events and grab its picture.
    DVDesktopWindow &shownDragHub()
    {
        for (const char *n : {"a.txt", "b.txt", "c.txt"}) {
            file(QString::fromLatin1(n));
        }
        QDir().mkpath(desk + "/folder");
        DVDesktopWindow &h = makeHub();
        hostWidget->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(hostWidget, 60000));
        return h;
    }

    // Finds an item by its full path on the desktop. The result is null while the hub lists no
    // such item, which the waits for late files rely on.
    DeskGridItem *named(const char *name) { return item(desk + QLatin1Char('/') + QLatin1String(name)); }

    // A cell no item takes, well right of the first columns.
    QPoint emptyCellCentre() const { return QPoint(700, 300); }

    // Builds the mime data of a file drag. The caller owns the result and must keep it until the
    // last event that carries it has been handled. With `from` 0 the property stays unset, as in a
    // drag from another program.
    static QMimeData *urlsOf(const QStringList &paths, int from)
    {
        auto *mime = new QMimeData;
        QList<QUrl> urls;
        for (const QString &p : paths) {
            urls << QUrl::fromLocalFile(p);
        }
        mime->setUrls(urls);
        if (from) {
            mime->setProperty("drag-from", from);
        }
        return mime;
    }

    // Moves over and drops at `pos`; the event's action is `action`.
    static void dragDrop(DVDesktopWindow &h, QMimeData *mime, const QPoint &pos, Qt::KeyboardModifiers mods,
                         Qt::DropAction action)
    {
        // Offers copy, move and link together, so the modifiers and the target decide the action,
        // not a narrow offer. sendEvent delivers directly, which lets the events live on the
        // stack, but file work may still be going on when this returns: callers wait with
        // arrives() or leaves().
        const Qt::DropActions all = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
        QDragEnterEvent enter(pos, all, mime, Qt::LeftButton, mods);
        QApplication::sendEvent(&h, &enter);
        QDragMoveEvent move(pos, all, mime, Qt::LeftButton, mods);
        QApplication::sendEvent(&h, &move);
        QDropEvent drop(QPointF(pos), all, mime, Qt::LeftButton, mods);
        // The event's constructor derives an action from the offer and the modifiers. This
        // replaces it with the one the caller names, as if the drag had ended with that action.
        drop.setDropAction(action);
        QApplication::sendEvent(&h, &drop);
    }

    // qWaitFor keeps the event loop running, so the hub can go on with its queued work while the
    // test waits. It returns as soon as the condition holds; the 60 seconds are spent only on a
    // failure.
    static bool arrives(const QString &path) { return QTest::qWaitFor([&] { return QFileInfo::exists(path); }, 60000); }
    static bool leaves(const QString &path) { return QTest::qWaitFor([&] { return !QFileInfo::exists(path); }, 60000); }

    // Stands for a folder of another program. It is removed with the fixture, and tests check
    // isValid() before they put files in it.
    QTemporaryDir outside;
    // The QFile closes on return, so the data is on the disk before the path is used in a drag.
    QString outsideFile(const QString &name, const QByteArray &data)
    {
        const QString path = outside.path() + QLatin1Char('/') + name;
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(data);
        return path;
    }
};

// Builds the drag directly after a press instead of starting it, since QDrag::exec would block in
// its own loop until a real drop.
TEST_F(HubDragTest, OwnDragCarriesTheFilesAndAFadedImage)
{
    DVDesktopWindow &h = shownDragHub();
    const QPoint press = named("b.txt")->hitRect.center();
    QTest::mousePress(&h, Qt::LeftButton, Qt::NoModifier, press);
    DVDesktopWindow::ItemDrag drag = h.BuildItemDrag(named("b.txt"));
    // No QDrag takes the mime data over here, so the test has to free it.
    std::unique_ptr<QMimeData> mime(drag.mime);
    QTest::mouseRelease(&h, Qt::LeftButton, Qt::NoModifier, press);
    ASSERT_TRUE(mime);
    EXPECT_EQ(mime->property("drag-from").toInt(), 100);
    EXPECT_EQ(mime->urls(), QList<QUrl>{QUrl::fromLocalFile(desk + "/b.txt")});
    EXPECT_EQ(drag.items, 1);
    ASSERT_FALSE(drag.pixmap.isNull());
    const QImage image = drag.pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    int visible = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const int a = qAlpha(image.pixel(x, y));
            // A pixel is either empty or has exactly the faded alpha of 60. Soft edges of the icon
            // or the label must not keep alphas of their own.
            EXPECT_TRUE(a == 0 || a == 60) << x << "," << y << " alpha " << a;
            visible += a == 60;
        }
    }
    EXPECT_GT(visible, 50) << "icon and label are drawn";
    // The rectangle is widened by one pixel because QRect::contains leaves out the far edge: with
    // a width of 100 it ends at x = 99, and a hot spot at 100 is still let through.
    EXPECT_TRUE(QRect(QPoint(0, 0), drag.pixmap.size()).adjusted(0, 0, 1, 1).contains(drag.hotSpot));
    QImage shot(image.size(), QImage::Format_ARGB32);
    shot.fill(QColor(40, 70, 120));
    // The painter is a temporary and ends with this statement, so the picture is finished before
    // it is saved.
    QPainter(&shot).drawImage(0, 0, image);
    dvtest::saveTestShot(shot, QStringLiteral("hub_drag_pixmap"));
}

// Walks one item through a hover, two drops that must change nothing and one that moves it. The
// same mime data serves throughout.
TEST_F(HubDragTest, OwnMoveLandsAtTheDropCellAndRespectsTheRules)
{
    DVDesktopWindow &h = shownDragHub();
    DeskGridItem *b = named("b.txt");
    const QPoint press = b->hitRect.center();
    QTest::mousePress(&h, Qt::LeftButton, Qt::NoModifier, press);
    const QStringList paths{b->path};

    // Over an empty cell the drop cell is outlined.
    QMimeData *mime = urlsOf(paths, 100);
    // These events are sent one by one, not through dragDrop(), because the outline has to be
    // looked at between the move and the leave.
    const Qt::DropActions all = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    QDragEnterEvent enter(emptyCellCentre(), all, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&h, &enter);
    QDragMoveEvent over(emptyCellCentre(), all, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&h, &over);
    EXPECT_TRUE(over.isAccepted());
    EXPECT_EQ(over.dropAction(), Qt::MoveAction);
    ASSERT_FALSE(h.dropCellRect.isNull());
    EXPECT_TRUE(h.dropCellRect.contains(emptyCellCentre()));
    dvtest::saveTestShot(h.grab().toImage(), QStringLiteral("hub_drop_cell"));
    QDragLeaveEvent leave;
    QApplication::sendEvent(&h, &leave);
    EXPECT_TRUE(h.dropCellRect.isNull());

    // Onto its own (selected) item: nothing.
    const QRect before = b->cellRect;
    dragDrop(h, mime, press, Qt::NoModifier, Qt::MoveAction);
    EXPECT_EQ(b->cellRect, before);

    // Under auto-arrange: nothing.
    h.items()->autoArrange = true;
    // This drop and the one after the flag is cleared are the same call. The first leaves the item
    // in its cell and the second moves it, so auto-arrange is shown to be the cause.
    dragDrop(h, mime, emptyCellCentre(), Qt::NoModifier, Qt::MoveAction);
    EXPECT_EQ(b->cellRect, before);
    h.items()->autoArrange = false;

    dragDrop(h, mime, emptyCellCentre(), Qt::NoModifier, Qt::MoveAction);
    EXPECT_TRUE(b->cellRect.contains(emptyCellCentre()));
    EXPECT_TRUE(QFileInfo::exists(desk + "/b.txt")) << "a move on the desktop keeps the file";
    // The events don't own their mime data, so it stays valid for all the drops above and is freed
    // here once.
    delete mime;
}

TEST_F(HubDragTest, OwnCopyMakesACopyBesideTheOriginal)
{
    DVDesktopWindow &h = shownDragHub();
    DeskGridItem *a = named("a.txt");
    QTest::mousePress(&h, Qt::LeftButton, Qt::NoModifier, a->hitRect.center());
    std::unique_ptr<QMimeData> mime(urlsOf({a->path}, 100));
    dragDrop(h, mime.get(), emptyCellCentre(), Qt::ControlModifier, Qt::CopyAction);
    // The copy's name depends on the language, so two known names are tried and then any second
    // file starting with "a". With another name both waits run out first, and the folder is read
    // after that.
    EXPECT_TRUE(arrives(desk + "/a - 副本.txt") || arrives(desk + "/a - Copy.txt") ||
                QDir(desk).entryList({"a*"}, QDir::Files).size() == 2)
        << QDir(desk).entryList().join(",").toStdString();
    EXPECT_TRUE(QFileInfo::exists(desk + "/a.txt"));
}

// Ctrl with a copy and Shift with a move are tried on the empty desktop. The first file has the
// name of one that is already there, so it must get a number before its extension: a.txt becomes
// "a (2).txt" and both contents are compared.
TEST_F(HubDragTest, OutsideFilesAreCopiedOrMovedAndNeverReplaceOne)
{
    ASSERT_TRUE(outside.isValid());
    DVDesktopWindow &h = shownDragHub();
    const QString copied = outsideFile("a.txt", "outside");
    std::unique_ptr<QMimeData> mime(urlsOf({copied}, 0));
    dragDrop(h, mime.get(), emptyCellCentre(), Qt::ControlModifier, Qt::CopyAction);
    ASSERT_TRUE(arrives(desk + "/a (2).txt")) << QDir(desk).entryList().join(",").toStdString();
    EXPECT_EQ(dvtest::readFile((desk + "/a.txt").toStdString()), "x") << "the desktop's own a.txt is kept";
    EXPECT_EQ(dvtest::readFile((desk + "/a (2).txt").toStdString()), "outside");
    EXPECT_TRUE(QFileInfo::exists(copied));

    const QString moved = outsideFile("m.txt", "move me");
    std::unique_ptr<QMimeData> moving(urlsOf({moved}, 0));
    dragDrop(h, moving.get(), emptyCellCentre(), Qt::ShiftModifier, Qt::MoveAction);
    ASSERT_TRUE(arrives(desk + "/m.txt"));
    // The target can appear before the source goes, as when a move is done by copying and
    // deleting. The two ends are therefore waited for separately.
    EXPECT_TRUE(leaves(moved));
}

// The item under the pointer decides what happens to the files: a folder takes them in, the Trash
// takes them away from their place, and a plain document refuses them.
TEST_F(HubDragTest, OutsideFilesDroppedOnItems)
{
    ASSERT_TRUE(outside.isValid());
    DVDesktopWindow &h = shownDragHub();
    DeskGridItem *folder = named("folder");
    ASSERT_TRUE(folder);

    const QString intoFolder = outsideFile("f.txt", "f");
    std::unique_ptr<QMimeData> m1(urlsOf({intoFolder}, 0));
    dragDrop(h, m1.get(), folder->hitRect.center(), Qt::ShiftModifier, Qt::MoveAction);
    EXPECT_TRUE(arrives(desk + "/folder/f.txt"));
    EXPECT_TRUE(leaves(intoFolder));

    const QString copyIn = outsideFile("g.txt", "g");
    std::unique_ptr<QMimeData> m2(urlsOf({copyIn}, 0));
    dragDrop(h, m2.get(), folder->hitRect.center(), Qt::ControlModifier, Qt::CopyAction);
    EXPECT_TRUE(arrives(desk + "/folder/g.txt"));
    EXPECT_TRUE(QFileInfo::exists(copyIn));

    DeskGridItem *bin = h.items()->recycleBinItem;
    ASSERT_TRUE(bin) << "the Trash stands on the desktop";
    const QString trashed = outsideFile("t.txt", "t");
    std::unique_ptr<QMimeData> m3(urlsOf({trashed}, 0));
    dragDrop(h, m3.get(), bin->hitRect.center(), Qt::NoModifier, Qt::MoveAction);
    // Only the source's going is checked, because where a trashed file ends up depends on the
    // system's trash folders.
    EXPECT_TRUE(leaves(trashed));

    // A plain document takes no files: the move is refused and nothing happens.
    const QString kept = outsideFile("k.txt", "k");
    std::unique_ptr<QMimeData> m4(urlsOf({kept}, 0));
    // Sent by hand because the answer to the move event is what is tested; dragDrop() keeps its
    // events to itself.
    QDragEnterEvent enter(named("c.txt")->hitRect.center(), Qt::CopyAction | Qt::MoveAction, m4.get(),
                          Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&h, &enter);
    QDragMoveEvent over(named("c.txt")->hitRect.center(), Qt::CopyAction | Qt::MoveAction, m4.get(), Qt::LeftButton,
                        Qt::NoModifier);
    QApplication::sendEvent(&h, &over);
    EXPECT_FALSE(over.isAccepted());
}

TEST_F(HubDragTest, BoxItemDraggedOutLandsAtThePointAndLeavesItsBox)
{
    DVDesktopWindow &h = shownDragHub();
    const QString inBox = desk + "/boxed.txt";
    file("boxed.txt");
    std::unique_ptr<QMimeData> mime(urlsOf({inBox}, 200));
    // Emptied right before the drop, so a "delete" entry found afterwards must come from this drop
    // and not from the set-up.
    hubLog().clear();
    dragDrop(h, mime.get(), emptyCellCentre(), Qt::NoModifier, Qt::MoveAction);
    // The item is not there yet when the drop returns. The wait lets the hub list the file, after
    // which its cell must hold the drop point.
    ASSERT_TRUE(QTest::qWaitFor([&] { return item(inBox) != nullptr; }, 60000));
    EXPECT_TRUE(item(inBox)->cellRect.contains(emptyCellCentre()));
    // The recorded call shows that the box layer was told to give up the file; otherwise it would
    // stand in the box and on the desktop.
    EXPECT_NE(std::find(hubLog().begin(), hubLog().end(), "delete " + inBox.toStdString()), hubLog().end());
}

TEST_F(HubDragTest, OwnDragHintsNameTheTargetOnTheCursor)
{
    DVDesktopWindow &h = shownDragHub();
    h.LoadVisuals();
    ASSERT_FALSE(h.cursorPixmap().isNull());
    DeskGridItem *b = named("b.txt");
    QTest::mousePress(&h, Qt::LeftButton, Qt::NoModifier, b->hitRect.center());
    QDrag drag(&h);
    // The drag is never started. The hub is only told that it is the current one, so the cursor
    // picture it sets can be read back from this object.
    DVDesktopWindow::setCurrentItemDragForTest(&drag);
    std::unique_ptr<QMimeData> mime(urlsOf({b->path}, 100));
    const Qt::DropActions all = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    QDragEnterEvent enter(emptyCellCentre(), all, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&h, &enter);
    // The same drag is moved over different targets with different modifiers. The empty hint of
    // the last row belongs to the dragged item itself: the move is accepted there but no text is
    // shown. Keep a row over an item last, since the outline check after the loop depends on where
    // the pointer ended.
    const struct {
        QPoint pos;
        Qt::KeyboardModifiers mods;
        const char *hint;
        Qt::DropAction action;
        const char *shot;
    } cases[] = {
        {emptyCellCentre(), Qt::NoModifier, "移动到 此处", Qt::MoveAction, "hub_hint_move_here"},
        {emptyCellCentre(), Qt::ControlModifier, "复制到 桌面", Qt::CopyAction, "hub_hint_copy_desktop"},
        {emptyCellCentre(), Qt::AltModifier, "在桌面 创建链接", Qt::LinkAction, nullptr},
        {named("folder")->hitRect.center(), Qt::NoModifier, "移动到 folder", Qt::MoveAction, "hub_hint_folder"},
        {named("folder")->hitRect.center(), Qt::ControlModifier, "复制到 folder", Qt::CopyAction, nullptr},
        {h.items()->recycleBinItem->hitRect.center(), Qt::NoModifier, "移动到 回收站", Qt::MoveAction, nullptr},
        {b->hitRect.center(), Qt::NoModifier, "", Qt::MoveAction, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.hint);
        QDragMoveEvent over(c.pos, all, mime.get(), Qt::LeftButton, c.mods);
        QApplication::sendEvent(&h, &over);
        EXPECT_TRUE(over.isAccepted());
        EXPECT_EQ(h.dragHintText(), QString::fromUtf8(c.hint));
        // Read for MoveAction in the copy and link rows too, so the hub has to set its picture for
        // that action whatever the hint says.
        const QPixmap cursor = drag.dragCursor(Qt::MoveAction);
        ASSERT_FALSE(cursor.isNull());
        if (*c.hint) {
            EXPECT_GT(cursor.width(), h.cursorPixmap().width() + 20) << "the text box follows the arrow";
            // The box's frame is whole: its right and bottom lines are in the image too.
            const QImage image = cursor.toImage().convertToFormat(QImage::Format_ARGB32);
            // The frame is matched by its exact opaque grey, so a blended or half-covered line
            // does not count.
            const auto frameGrey = [&image](int x, int y) { return image.pixel(x, y) == qRgba(229, 229, 229, 255); };
            int right = 0;
            int bottom = 0;
            // Finds the last column and the last row that hold a visible pixel. If the picture
            // were cut too small, these would run through the inside of the text box and hold
            // hardly any frame grey, and the counts below would fail.
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    if (qAlpha(image.pixel(x, y)) != 0) {
                        right = std::max(right, x);
                        bottom = std::max(bottom, y);
                    }
                }
            }
            int rightLine = 0;
            int bottomLine = 0;
            for (int y = 0; y <= bottom; ++y) {
                rightLine += frameGrey(right, y);
            }
            for (int x = 0; x <= right; ++x) {
                bottomLine += frameGrey(x, bottom);
            }
            EXPECT_GT(rightLine, 10) << "the frame's right line";
            EXPECT_GT(bottomLine, 40) << "the frame's bottom line";
        } else {
            EXPECT_EQ(cursor.size(), h.cursorPixmap().size()) << "the plain arrow";
        }
        if (c.shot) {
            // Eight pixels larger than the cursor and drawn at 4,4, which leaves a margin of four
            // pixels on each side so that a cut edge shows in the picture.
            QImage shot(cursor.size() + QSize(8, 8), QImage::Format_ARGB32);
            shot.fill(QColor(60, 110, 160));
            QPainter(&shot).drawPixmap(4, 4, cursor);
            dvtest::saveTestShot(shot, QString::fromLatin1(c.shot));
        }
    }
    EXPECT_EQ(h.dropCellRect.isNull(), true) << "an item under the pointer takes the cell outline away";
    // The drag is a local object, so the hub must let go of it before the test returns.
    DVDesktopWindow::setCurrentItemDragForTest(nullptr);
}

// A box layer that records tab splits.
class HubDragSplittingLayer : public RecordingBoxLayer, public IBoxTabSplit {
public:
    bool splitTabToNewBox(const std::string &boxId, int index, const QPoint &at) override
    {
        // Written as one string, such as "split b1 1 at 600,400", so a test can compare box, index
        // and point at once.
        hubLog().push_back("split " + boxId + " " + std::to_string(index) + " at " + std::to_string(at.x()) + "," +
                           std::to_string(at.y()));
        return true;
    }
};

TEST_F(HubDragTest, BoxTabDragShowsTheGhostAndBecomesANewBoxAtThePoint)
{
    // Set before the hub is built, so that the hub works with the layer that records splits.
    setDeskBoxLayerFactory([](QWidget *) -> std::shared_ptr<IDeskBoxLayer> {
        return std::make_shared<HubDragSplittingLayer>();
    });
    DVDesktopWindow &h = shownDragHub();
    // The payload's size is used for the ghost when it is usable. A height of 90 is too small, and
    // then both sides fall back to 560 x 360, as they do when the size is absent or the text can't
    // be parsed. The invalid QSize() in the last row stands for the hub's own size.
    const struct {
        const char *payload;
        QSize ghost;
    } cases[] = {
        {R"({"box":"b1","index":1,"w":300,"h":200})", QSize(300, 200)},
        {R"({"box":"b1","index":1,"w":300,"h":90})", QSize(560, 360)},
        {R"({"box":"b1","index":1})", QSize(560, 360)},
        {"not json", QSize(560, 360)},
        // From another program: a ghost larger than the desktop is cut to it.
        {R"({"box":"b1","index":1,"w":2147483647,"h":2147483647})", QSize()},
    };
    const QPoint at(600, 400);
    const Qt::DropActions all = Qt::MoveAction;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.payload);
        QMimeData mime;
        mime.setData(QStringLiteral("application/x-dovrel-box-tab"), QByteArray(c.payload));
        mime.setProperty("drag-from", 300);
        QDragEnterEvent enter(at, all, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&h, &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDragMoveEvent over(at, all, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&h, &over);
        // The ghost starts 40 left of and 16 above the pointer: for 600,400 that is 560,384. An
        // oversized ghost keeps this corner and has only its size cut, so it may still reach past
        // the desktop's edge.
        EXPECT_EQ(h.ghostBoxRect, QRect(at - QPoint(40, 16), c.ghost.isValid() ? c.ghost : h.size()));
        if (c.ghost.width() == 300) {
            dvtest::saveTestShot(h.grab().toImage(), QStringLiteral("hub_ghost_box"));
        }
        hubLog().clear();
        QDropEvent drop(QPointF(at), all, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&h, &drop);
        EXPECT_TRUE(h.ghostBoxRect.isNull());
        // A payload that can't be parsed still shows a ghost while hovering, but its drop must not
        // split anything. The std::string makes this a comparison of the text and not of two
        // pointers.
        const bool parsed = std::string(c.payload) != "not json";
        EXPECT_EQ(hubLog(), parsed ? std::vector<std::string>{"split b1 1 at 600,400"} : std::vector<std::string>{});
    }
}

// Covers the edges of "visible": alpha 0 stays 0, while 1, 128 and 255 become 60, so a nearly
// invisible pixel gets stronger. Colours are not compared, as they can be rounded on the way
// through a pixmap.
TEST(TintPixmapTest, OnlyVisiblePixelsTakeTheAlpha)
{
    QImage image(4, 1, QImage::Format_ARGB32);
    image.setPixel(0, 0, qRgba(10, 20, 30, 0));
    image.setPixel(1, 0, qRgba(10, 20, 30, 1));
    image.setPixel(2, 0, qRgba(200, 100, 50, 255));
    image.setPixel(3, 0, qRgba(0, 0, 0, 128));
    const QImage out = tintPixmap(QPixmap::fromImage(image), 60).toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(qAlpha(out.pixel(0, 0)), 0);
    for (int x = 1; x < 4; ++x) {
        EXPECT_EQ(qAlpha(out.pixel(x, 0)), 60) << x;
    }
    // An empty pixmap has nothing to tint and must come back empty.
    EXPECT_TRUE(tintPixmap(QPixmap(), 60).isNull());
}

} // namespace

// Checks what the hub offers for a selection it can't fully handle. One bad item is enough to
// refuse the action for the whole selection, and a refused move event is still accepted, but with
// IgnoreAction.
TEST_F(HubDragTest, OwnDragOfItemsThatCannotBeCopiedMovedOrLinkedShowsNoDrop)
{
    DVDesktopWindow &h = shownDragHub();
    h.LoadVisuals();
    QDrag drag(&h);
    DVDesktopWindow::setCurrentItemDragForTest(&drag);
    DeskGridItem *bin = h.items()->recycleBinItem;
    ASSERT_TRUE(bin);
    file("gone.txt");
    file("locked.txt");
    // Both items must be listed before the lists below store pointers to them.
    ASSERT_TRUE(QTest::qWaitFor([&] { return named("gone.txt") && named("locked.txt"); }, 60000));
    ::chmod((desk + "/locked.txt").toLocal8Bit().constData(), 0000);
    // Sets the state bits directly, so the selection is exactly the given items without any mouse
    // events. The old selection is cleared first, or the rows would add up.
    const auto selectOnly = [&](const QList<DeskGridItem *> &items) {
        h.items()->CancelAllSelectItems();
        for (DeskGridItem *one : items) {
            one->state |= DeskGridItem::kStateSelected;
        }
    };
    // The table holds pointers to these lists, so they have to live as long as the loop.
    const QList<DeskGridItem *> withBin{named("a.txt"), bin};
    const QList<DeskGridItem *> plain{named("a.txt"), named("b.txt")};
    const QList<DeskGridItem *> gone{named("gone.txt")};
    const QList<DeskGridItem *> locked{named("locked.txt")};
    // A copy needs files that exist and can be read, while a link needs existing ones only. The
    // Trash can be linked and can change its cell in a plain move, but refuses a copy and a Shift
    // move. An unreadable file may still be moved. The debug text is expected for refused copies
    // and links, not for refused moves.
    const struct {
        const char *what;
        const QList<DeskGridItem *> *selection;
        Qt::KeyboardModifiers mods;
        Qt::DropAction action;
        const char *hint;
        const char *debug;
        bool permissionOnly;
    } cases[] = {
        {"plain copy", &plain, Qt::ControlModifier, Qt::CopyAction, "复制到 桌面", nullptr, false},
        {"plain link", &plain, Qt::AltModifier, Qt::LinkAction, "在桌面 创建链接", nullptr, false},
        {"plain shift move", &plain, Qt::ShiftModifier, Qt::MoveAction, "移动到 此处", nullptr, false},
        {"bin copy", &withBin, Qt::ControlModifier, Qt::IgnoreAction, "", "cannot copy", false},
        {"bin shift move", &withBin, Qt::ShiftModifier, Qt::IgnoreAction, "", nullptr, false},
        {"bin link", &withBin, Qt::AltModifier, Qt::LinkAction, "在桌面 创建链接", nullptr, false},
        {"bin plain move", &withBin, Qt::NoModifier, Qt::MoveAction, "移动到 此处", nullptr, false},
        {"gone copy", &gone, Qt::ControlModifier, Qt::IgnoreAction, "", "cannot copy", false},
        {"gone link", &gone, Qt::AltModifier, Qt::IgnoreAction, "", "cannot link", false},
        {"gone shift move", &gone, Qt::ShiftModifier, Qt::IgnoreAction, "", nullptr, false},
        {"unreadable copy", &locked, Qt::ControlModifier, Qt::IgnoreAction, "", "cannot copy", true},
        {"unreadable shift move", &locked, Qt::ShiftModifier, Qt::MoveAction, "移动到 此处", nullptr, true},
    };
    // The file goes while its item is still listed (the folder notice comes later).
    ASSERT_TRUE(QFile::remove(desk + "/gone.txt"));
    const Qt::DropActions all = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    // Created after the set-up, so lines logged while the hub was being built are not collected.
    HubDragDebugCapture debug;
    // Don't wait on the event loop in here: the notice about the removed file could then be
    // handled, and the hub could drop the item that `gone` still points to.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.permissionOnly && ::geteuid() == 0) {
            continue; // permission bits do not bind the superuser
        }
        selectOnly(*c.selection);
        QStringList paths;
        for (const DeskGridItem *one : *c.selection) {
            paths << one->path;
        }
        std::unique_ptr<QMimeData> mime(urlsOf(paths, 100));
        QDragEnterEvent enter(emptyCellCentre(), all, mime.get(), Qt::LeftButton, c.mods);
        QApplication::sendEvent(&h, &enter);
        // Throws away what the enter event logged, so the comparison below sees the move event's
        // lines alone.
        HubDragDebugCapture::take();
        QDragMoveEvent over(emptyCellCentre(), all, mime.get(), Qt::LeftButton, c.mods);
        QApplication::sendEvent(&h, &over);
        EXPECT_TRUE(over.isAccepted()) << "accepted with no action: the no-drop cursor";
        EXPECT_EQ(over.dropAction(), c.action);
        EXPECT_EQ(h.dragHintText(), QString::fromUtf8(c.hint));
        // The cell outline belongs to a move that will land there. Copies, links and refused
        // actions must not show one.
        EXPECT_EQ(h.dropCellRect.isNull(), c.action != Qt::MoveAction);
        // The whole list is compared, so a message logged twice or an unexpected extra one fails
        // as well.
        EXPECT_EQ(HubDragDebugCapture::take(), c.debug ? QStringList{QString::fromLatin1(c.debug)} : QStringList{});
        // Ends the drag for the hub, so that neither outline nor hint is carried into the next
        // row.
        QDragLeaveEvent leave;
        QApplication::sendEvent(&h, &leave);
    }
    ::chmod((desk + "/locked.txt").toLocal8Bit().constData(), 0644);
    DVDesktopWindow::setCurrentItemDragForTest(nullptr);
}

TEST_F(HubDragTest, DropsOverTheToolboxAreRefused)
{
    ASSERT_TRUE(outside.isValid());
    startDiagnostics();
    DVDesktopWindow &h = shownDragHub();
    QWidget toolbox(&h);
    // With the point at 700,300 the toolbox starts at 600,240 and covers x 600 to 839 and y 240 to
    // 399. The point lies inside it, and `beside` at 200,600 lies outside.
    toolbox.setGeometry(QRect(emptyCellCentre() - QPoint(100, 60), QSize(240, 160)));
    toolbox.show();
    RecordingFeatures::toolbox = &toolbox;
    const QString dropped = outsideFile("over-toolbox.txt", "t");
    std::unique_ptr<QMimeData> mime(urlsOf({dropped}, 0));
    const Qt::DropActions all = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    const QPoint beside(200, 600);

    QDragEnterEvent enter(emptyCellCentre(), all, mime.get(), Qt::LeftButton, Qt::ControlModifier);
    QApplication::sendEvent(&h, &enter);
    EXPECT_FALSE(enter.isAccepted());
    // Entering beside it and moving onto it.
    QDragEnterEvent enterBeside(beside, all, mime.get(), Qt::LeftButton, Qt::ControlModifier);
    QApplication::sendEvent(&h, &enterBeside);
    ASSERT_TRUE(enterBeside.isAccepted());
    QDragMoveEvent over(emptyCellCentre(), all, mime.get(), Qt::LeftButton, Qt::ControlModifier);
    QApplication::sendEvent(&h, &over);
    EXPECT_FALSE(over.isAccepted());
    // Sent although the move before it was refused, to show that the drop checks the toolbox
    // itself and doesn't rely on the earlier answer.
    QDropEvent drop(QPointF(emptyCellCentre()), all, mime.get(), Qt::LeftButton, Qt::ControlModifier);
    drop.setDropAction(Qt::CopyAction);
    QApplication::sendEvent(&h, &drop);
    EXPECT_FALSE(drop.isAccepted());
    // A copy could still be running on a pool thread. Waiting for the pool keeps the check below
    // from passing just because it looked too early.
    QThreadPool::globalInstance()->waitForDone(60000);
    EXPECT_FALSE(QFileInfo::exists(desk + "/over-toolbox.txt"));
    flushDiagLog();
    const auto lines = screentest::diagTextsStartingWith(DiagCategory::Interaction, "[drop] ignored reason=toolbox");
    // Exactly one line: the refused enter and move events must not log it, only the drop, with its
    // point.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines.back(), "[drop] ignored reason=toolbox app=700,300");

    // A box tab dropped over it makes no box either.
    QMimeData tab;
    tab.setData(QStringLiteral("application/x-dovrel-box-tab"), QByteArray(R"({"box":"b1","index":0})"));
    QDropEvent tabDrop(QPointF(emptyCellCentre()), Qt::MoveAction, &tab, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&h, &tabDrop);
    EXPECT_FALSE(tabDrop.isAccepted());

    // With the toolbox hidden the hub takes the drop there.
    toolbox.hide();
    // The toolbox is still registered and only hidden, so this shows that its visibility counts.
    // The same file and point as before now lead to a copy.
    dragDrop(h, mime.get(), emptyCellCentre(), Qt::ControlModifier, Qt::CopyAction);
    EXPECT_TRUE(arrives(desk + "/over-toolbox.txt"));
    // The pointer is static and the toolbox is a local widget, so it is cleared before the widget
    // goes.
    RecordingFeatures::toolbox = nullptr;
}

// Uses a small shell script as the program: it writes its arguments down, one per line, for the
// test to compare with the dropped paths.
TEST_F(HubDragTest, FilesDroppedOnAProgramItemBecomeItsArguments)
{
    ASSERT_TRUE(outside.isValid());
    const QString record = outside.path() + "/arguments.txt";
    const QString program = file("recorder");
    {
        // The inner block closes the script before it is run, since Linux refuses to execute a
        // file that is open for writing.
        QFile script(program);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The lines go to a ".part" file that is renamed at the end, so the record appears
        // complete and arrives() can't see half of it. The record's path stands in single quotes
        // in the script and so must not contain one.
        script.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + record.toUtf8() +
                     ".part'; done\nmv '" + record.toUtf8() + ".part' '" + record.toUtf8() + "'\n");
    }
    // Made executable before the hub is built, so the item is known as a program from the start,
    // which the check of programPath confirms.
    ASSERT_TRUE(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    DVDesktopWindow &h = shownDragHub();
    DeskGridItem *recorder = named("recorder");
    ASSERT_TRUE(recorder);
    ASSERT_EQ(recorder->programPath, program);
    // Names a shell would split or run are handed over as they are.
    const QStringList dropped{outsideFile("two words.txt", "1"), outsideFile("semi;colon $(true).txt", "2"),
                              outsideFile("quote's.txt", "3")};
    std::unique_ptr<QMimeData> mime(urlsOf(dropped, 0));
    dragDrop(h, mime.get(), recorder->hitRect.center(), Qt::NoModifier, Qt::MoveAction);
    ASSERT_TRUE(arrives(record));
    QFile out(record);
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    // The record ends with a newline, and SkipEmptyParts drops the empty piece after it. Comparing
    // the lists also checks the order and that no name was split in two.
    EXPECT_EQ(QString::fromUtf8(out.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts), dropped);
    for (const QString &path : dropped) {
        EXPECT_TRUE(QFileInfo::exists(path)) << "opening leaves the files where they are";
    }
}
