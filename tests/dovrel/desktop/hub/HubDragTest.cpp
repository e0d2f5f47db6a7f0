// Drags on the hub with synthetic drag events carrying real mime data over
// real files: the hub's own item drags, box-list drags and files from other
// programs, dropped on the empty desktop or on items.
#include "HubTestFixture.h"
#include "TestShots.h"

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
#include <QUrl>

namespace {

class HubDragTest : public HubTest {
protected:
    DVDesktopWindow &shownDragHub()
    {
        for (const char *n : {"a.txt", "b.txt", "c.txt"}) {
            file(QString::fromLatin1(n));
        }
        QDir().mkpath(desk + "/folder");
        DVDesktopWindow &h = makeHub();
        hostWidget->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(hostWidget));
        return h;
    }

    DeskGridItem *named(const char *name) { return item(desk + QLatin1Char('/') + QLatin1String(name)); }

    // A cell no item takes, well right of the first columns.
    QPoint emptyCellCentre() const { return QPoint(700, 300); }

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
        const Qt::DropActions all = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
        QDragEnterEvent enter(pos, all, mime, Qt::LeftButton, mods);
        QApplication::sendEvent(&h, &enter);
        QDragMoveEvent move(pos, all, mime, Qt::LeftButton, mods);
        QApplication::sendEvent(&h, &move);
        QDropEvent drop(QPointF(pos), all, mime, Qt::LeftButton, mods);
        drop.setDropAction(action);
        QApplication::sendEvent(&h, &drop);
    }

    static bool arrives(const QString &path) { return QTest::qWaitFor([&] { return QFileInfo::exists(path); }, 5000); }
    static bool leaves(const QString &path) { return QTest::qWaitFor([&] { return !QFileInfo::exists(path); }, 5000); }

    QTemporaryDir outside;
    QString outsideFile(const QString &name, const QByteArray &data)
    {
        const QString path = outside.path() + QLatin1Char('/') + name;
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(data);
        return path;
    }
};

TEST_F(HubDragTest, OwnDragCarriesTheFilesAndAFadedImage)
{
    DVDesktopWindow &h = shownDragHub();
    const QPoint press = named("b.txt")->hitRect.center();
    QTest::mousePress(&h, Qt::LeftButton, Qt::NoModifier, press);
    DVDesktopWindow::ItemDrag drag = h.BuildItemDrag(named("b.txt"));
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
            EXPECT_TRUE(a == 0 || a == 60) << x << "," << y << " alpha " << a;
            visible += a == 60;
        }
    }
    EXPECT_GT(visible, 50) << "icon and label are drawn";
    EXPECT_TRUE(QRect(QPoint(0, 0), drag.pixmap.size()).adjusted(0, 0, 1, 1).contains(drag.hotSpot));
    QImage shot(image.size(), QImage::Format_ARGB32);
    shot.fill(QColor(40, 70, 120));
    QPainter(&shot).drawImage(0, 0, image);
    dvtest::saveTestShot(shot, QStringLiteral("hub_drag_pixmap"));
}

TEST_F(HubDragTest, OwnMoveLandsAtTheDropCellAndRespectsTheRules)
{
    DVDesktopWindow &h = shownDragHub();
    DeskGridItem *b = named("b.txt");
    const QPoint press = b->hitRect.center();
    QTest::mousePress(&h, Qt::LeftButton, Qt::NoModifier, press);
    const QStringList paths{b->path};

    // Over an empty cell the drop cell is outlined.
    QMimeData *mime = urlsOf(paths, 100);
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
    dragDrop(h, mime, emptyCellCentre(), Qt::NoModifier, Qt::MoveAction);
    EXPECT_EQ(b->cellRect, before);
    h.items()->autoArrange = false;

    dragDrop(h, mime, emptyCellCentre(), Qt::NoModifier, Qt::MoveAction);
    EXPECT_TRUE(b->cellRect.contains(emptyCellCentre()));
    EXPECT_TRUE(QFileInfo::exists(desk + "/b.txt")) << "a move on the desktop keeps the file";
    delete mime;
}

TEST_F(HubDragTest, OwnCopyMakesACopyBesideTheOriginal)
{
    DVDesktopWindow &h = shownDragHub();
    DeskGridItem *a = named("a.txt");
    QTest::mousePress(&h, Qt::LeftButton, Qt::NoModifier, a->hitRect.center());
    std::unique_ptr<QMimeData> mime(urlsOf({a->path}, 100));
    dragDrop(h, mime.get(), emptyCellCentre(), Qt::ControlModifier, Qt::CopyAction);
    EXPECT_TRUE(arrives(desk + "/a - 副本.txt") || arrives(desk + "/a - Copy.txt") ||
                QDir(desk).entryList({"a*"}, QDir::Files).size() == 2)
        << QDir(desk).entryList().join(",").toStdString();
    EXPECT_TRUE(QFileInfo::exists(desk + "/a.txt"));
}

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
    EXPECT_TRUE(leaves(moved));
}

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
    EXPECT_TRUE(leaves(trashed));

    // A plain document takes no files: the move is refused and nothing happens.
    const QString kept = outsideFile("k.txt", "k");
    std::unique_ptr<QMimeData> m4(urlsOf({kept}, 0));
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
    hubLog().clear();
    dragDrop(h, mime.get(), emptyCellCentre(), Qt::NoModifier, Qt::MoveAction);
    ASSERT_TRUE(QTest::qWaitFor([&] { return item(inBox) != nullptr; }, 3000));
    EXPECT_TRUE(item(inBox)->cellRect.contains(emptyCellCentre()));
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
    DVDesktopWindow::setCurrentItemDragForTest(&drag);
    std::unique_ptr<QMimeData> mime(urlsOf({b->path}, 100));
    const Qt::DropActions all = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    QDragEnterEvent enter(emptyCellCentre(), all, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&h, &enter);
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
        const QPixmap cursor = drag.dragCursor(Qt::MoveAction);
        ASSERT_FALSE(cursor.isNull());
        if (*c.hint) {
            EXPECT_GT(cursor.width(), h.cursorPixmap().width() + 20) << "the text box follows the arrow";
        } else {
            EXPECT_EQ(cursor.size(), h.cursorPixmap().size()) << "the plain arrow";
        }
        if (c.shot) {
            QImage shot(cursor.size() + QSize(8, 8), QImage::Format_ARGB32);
            shot.fill(QColor(60, 110, 160));
            QPainter(&shot).drawPixmap(4, 4, cursor);
            dvtest::saveTestShot(shot, QString::fromLatin1(c.shot));
        }
    }
    EXPECT_EQ(h.dropCellRect.isNull(), true) << "an item under the pointer takes the cell outline away";
    DVDesktopWindow::setCurrentItemDragForTest(nullptr);
}

// A box layer that records tab splits.
class HubDragSplittingLayer : public RecordingBoxLayer, public IBoxTabSplit {
public:
    bool splitTabToNewBox(const std::string &boxId, int index, const QPoint &at) override
    {
        hubLog().push_back("split " + boxId + " " + std::to_string(index) + " at " + std::to_string(at.x()) + "," +
                           std::to_string(at.y()));
        return true;
    }
};

TEST_F(HubDragTest, BoxTabDragShowsTheGhostAndBecomesANewBoxAtThePoint)
{
    setDeskBoxLayerFactory([](QWidget *) -> std::shared_ptr<IDeskBoxLayer> {
        return std::make_shared<HubDragSplittingLayer>();
    });
    DVDesktopWindow &h = shownDragHub();
    const struct {
        const char *payload;
        QSize ghost;
    } cases[] = {
        {R"({"box":"b1","index":1,"w":300,"h":200})", QSize(300, 200)},
        {R"({"box":"b1","index":1,"w":300,"h":90})", QSize(560, 360)},
        {R"({"box":"b1","index":1})", QSize(560, 360)},
        {"not json", QSize(560, 360)},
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
        EXPECT_EQ(h.ghostBoxRect, QRect(at - QPoint(40, 16), c.ghost));
        if (c.ghost.width() == 300) {
            dvtest::saveTestShot(h.grab().toImage(), QStringLiteral("hub_ghost_box"));
        }
        hubLog().clear();
        QDropEvent drop(QPointF(at), all, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&h, &drop);
        EXPECT_TRUE(h.ghostBoxRect.isNull());
        const bool parsed = std::string(c.payload) != "not json";
        EXPECT_EQ(hubLog(), parsed ? std::vector<std::string>{"split b1 1 at 600,400"} : std::vector<std::string>{});
    }
}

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
    EXPECT_TRUE(tintPixmap(QPixmap(), 60).isNull());
}

} // namespace
