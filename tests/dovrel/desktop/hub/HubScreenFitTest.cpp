// What the hub does with its windows when the screens change: each stands
// where the one fitting puts it from what it wants (wholly on a screen,
// clear of the title strips under it where there is room), back at its place
// when a screen of that size returns; a rename editor open on a desktop item
// goes with the item.
#include "HubTestFixture.h"
#include "dovrel/core/base/TextUtil.h"

#include "core/FakeScreens.h"
#include "dovrel/core/desktop/HubChildPlace.h"
#include "dovrel/core/screens/FreePlacement.h"
#include "dovrel/core/screens/ScreenFit.h"
#include "platform/gui/fit/WindowPlaces.h"
#include "dovrel/core/ui/RenameDlg.h"
#include "dovrel/items/grid/DeskGridItem.h"
#include "support/QtTestPaths.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QTextEdit>
#include <QTimer>

namespace {

class HubScreenFitTest : public HubTest {
protected:
    void SetUp() override
    {
        HubTest::SetUp();
        folder = QString::fromStdString(env().root()) + QStringLiteral("/boxpos");
        QDir().mkpath(folder);
        // Each screen layout has its own position document, as the box manager's.
        RecordingBoxLayer::onRequestPositions = [this] {
            const std::vector<ScreenInfo> screens = ScreenList::instance().screens();
            RecordingBoxLayer::layoutKeyValue = screenLayoutKey(screens);
            RecordingBoxLayer::positionPath = folder + QStringLiteral("/userv1-box-pos-W%1.json")
                                                           .arg(screens.empty() ? 0 : screens.front().monitorRect.width());
        };
        RecordingBoxLayer::onRequestPositions();
    }

    void setScreen(int width, int height)
    {
        monitors.setMonitors({testMonitor(QStringLiteral("A"), QRect(0, 0, width, height), true)}, false);
        ScreenList::instance().refresh();
        if (hostWidget) {
            hostWidget->resize(width, height - 1);
            hub->ApplyHostGeometry();
        }
    }

    // A screen change as the host reports it, waited through until the
    // windows are fitted to the new screens.
    void changeScreen(int width, int height)
    {
        setScreen(width, height);
        hub->onScreensChanged();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !hub->screenFitPending(); }, 60000));
    }

    // A window of the desktop layer with a title strip 30 pixels high,
    // wanting `geometry` (where it opens).
    QLabel *window(const QString &name, const QRect &geometry)
    {
        auto *w = new QLabel(name, hub);
        w->setObjectName(name);
        w->setGeometry(geometry);
        // Outlined, so that the picture shows where each one stands.
        w->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        w->setStyleSheet(QStringLiteral("background: rgba(60, 110, 170, 200); color: white; border: 2px solid #102030;"));
        platform::FitTraits traits;
        traits.stripHeight = [](const QWidget *) { return 30; };
        platform::setFitTraits(w, traits);
        wantRect(w, geometry, 0, false);
        w->show();
        return w;
    }
    static QRect stripOf(const QWidget *w) { return QRect(w->pos(), QSize(w->width(), std::min(w->height(), 30))); }

    QString folder;
};

} // namespace

TEST_F(HubScreenFitTest, WindowsStandAsAFreshFitOfEachScreenAndComeBackWithIt)
{
    for (int i = 0; i < 12; ++i) {
        file(QStringLiteral("item%1.txt").arg(i));
    }
    setScreen(1920, 1080);
    DVDesktopWindow &h = makeHub();
    hostWidget->show();
    h.show();
    h.RestoreWidgetsLayout();
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.firstPlacesSettled(); }, 60000));
    // The places of the large screen: a box-sized window at its centre, a
    // toolbox-like window whose own store placed it at the right, and two
    // more right of the items.
    QLabel *big = window(QStringLiteral("centre"), QRect(560, 315, 800, 450));
    QLabel *own = window(QStringLiteral("own"), QRect(1380, 560, 520, 420));
    setHubChildOwnPlace(own, true);
    QLabel *news = window(QStringLiteral("news"), QRect(1500, 40, 400, 480));
    QLabel *todo = window(QStringLiteral("todo"), QRect(300, 40, 240, 500));
    const QList<QLabel *> all{big, own, news, todo};
    QVector<QRect> large;
    for (QLabel *w : all) {
        large.append(w->geometry());
    }
    h.SaveWidgetsLayout(true);

    changeScreen(1280, 720);
    const QRect small(0, 0, 1280, 720);
    for (int i = 0; i < all.size(); ++i) {
        QLabel *w = all[i];
        SCOPED_TRACE(w->objectName().toStdString() + " at " + rectLogText(w->geometry()).toStdString());
        EXPECT_TRUE(small.contains(w->geometry())) << "wholly on the screen";
        for (int j = 0; j < i; ++j) {
            EXPECT_FALSE(w->geometry().intersects(stripOf(all[j])))
                << "over the title strip of " << all[j]->objectName().toStdString() << " under it";
        }
        EXPECT_EQ(rectLogText(wantedRect(w)), rectLogText(large[i])) << "what it wants is untouched";
    }
    QDir().mkpath(dvtest::qShotsDir());
    hostWidget->grab().save(dvtest::qShotsDir() + QStringLiteral("/hub-screen-fit-1280x720.png"));
    QVector<QRect> smallPlaces;
    for (QLabel *w : all) {
        smallPlaces.append(w->geometry());
    }
    h.SaveWidgetsLayout(true);

    // Back on the large screen, every window stands where it stood there.
    changeScreen(1920, 1080);
    for (int i = 0; i < all.size(); ++i) {
        EXPECT_EQ(rectLogText(all[i]->geometry()), rectLogText(large[i])) << all[i]->objectName().toStdString();
    }
    hostWidget->grab().save(dvtest::qShotsDir() + QStringLiteral("/hub-screen-fit-1920x1080.png"));

    // And the small screen shows them as it did the first time.
    changeScreen(1280, 720);
    for (int i = 0; i < all.size(); ++i) {
        EXPECT_EQ(rectLogText(all[i]->geometry()), rectLogText(smallPlaces[i])) << all[i]->objectName().toStdString();
    }
}

// A start on a 1024x768 screen with places kept from a larger one: the note
// wants a place partly off the right edge (its buttons out of reach). Once the
// desktop has settled it lies wholly on the screen, clear of the title strips
// of the box and the to-do under it; those two keep their places.
TEST_F(HubScreenFitTest, AtTheStartAWindowRunningOffTheScreenComesWhollyOntoItClearOfTheTitlesUnderIt)
{
    for (int i = 0; i < 6; ++i) {
        file(QStringLiteral("item%1.txt").arg(i));
    }
    setScreen(1024, 768);
    DVDesktopWindow &h = makeHub();
    hostWidget->show();
    h.show();
    QLabel *box = window(QStringLiteral("box"), QRect(110, 120, 640, 440));
    QLabel *todo = window(QStringLiteral("todo"), QRect(560, 380, 400, 300));
    QLabel *note = window(QStringLiteral("note"), QRect(790, 20, 460, 190));
    note->setMinimumSize(340, 140);
    h.RestoreWidgetsLayout();
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.firstPlacesSettled(); }, 60000));
    QDir().mkpath(dvtest::qShotsDir());
    hostWidget->grab().save(dvtest::qShotsDir() + QStringLiteral("/hub-start-off-screen-1024x768.png"));
    const QRect screen(0, 0, 1024, 768);
    EXPECT_TRUE(screen.contains(note->geometry())) << rectLogText(note->geometry()).toStdString();
    for (const QRect &strip : {stripOf(box), stripOf(todo)}) {
        EXPECT_FALSE(note->geometry().intersects(strip))
            << "the note at " << rectLogText(note->geometry()).toStdString() << " over " << rectLogText(strip).toStdString();
    }
    EXPECT_EQ(rectLogText(box->geometry()), rectLogText(QRect(110, 120, 640, 440)));
    EXPECT_EQ(rectLogText(todo->geometry()), rectLogText(QRect(560, 380, 400, 300)));
    EXPECT_EQ(rectLogText(wantedRect(note)), rectLogText(QRect(790, 20, 460, 190))) << "what it wants is untouched";
}

// F2 on a desktop item, then the screen changes while the editor is open:
// the item takes a cell of the new screen's grid and the editor goes with it;
// the name typed there is the one the file takes.
TEST_F(HubScreenFitTest, TheDesktopsRenameEditorGoesWithItsItemThroughAScreenChange)
{
    for (int i = 0; i < 14; ++i) {
        file(QStringLiteral("item%1.txt").arg(i, 2, 10, QLatin1Char('0')));
    }
    setScreen(1920, 1080);
    DVDesktopWindow &h = makeHub();
    hostWidget->show();
    h.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.ItemRects().size() >= 14; }, 60000)) << h.ItemRects().size();
    const QString path = desk + QStringLiteral("/item13.txt");
    ASSERT_TRUE(item(path));
    const QRect cellBefore = item(path)->cellRect;
    QPoint opened;
    QRect cellAfter;
    QRect editorAt;
    QRect nameAt;
    bool followed = false;
    QTimer::singleShot(50, &h, [&] {
        RenameDlg *dialog = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *d = qobject_cast<RenameDlg *>(w); d && d->isVisible()) {
                dialog = d;
            }
        }
        if (!dialog) {
            ADD_FAILURE() << "no rename editor";
            return;
        }
        opened = dialog->pos();
        changeScreen(1024, 768);
        // The grid of the new screen comes from the worker a moment later.
        followed = QTest::qWaitFor(
            [&] {
                const DeskGridItem *now = item(path);
                return now && now->cellRect != cellBefore && dialog->pos() == now->EditorRect().topLeft();
            },
            60000);
        cellAfter = item(path) ? item(path)->cellRect : QRect();
        editorAt = dialog->geometry();
        nameAt = item(path) ? item(path)->EditorRect() : QRect();
        hostWidget->grab().save(dvtest::qShotsDir() + QStringLiteral("/hub-rename-editor-after-screen-change.png"));
        dialog->editor->setPlainText(QStringLiteral("renamed.txt"));
        dialog->accept();
    });
    h.RenameItem(item(path));
    EXPECT_TRUE(followed) << "opened at " << opened.x() << "," << opened.y() << "; the item's cell "
                          << rectLogText(cellBefore).toStdString() << " -> " << rectLogText(cellAfter).toStdString()
                          << "; the editor at " << rectLogText(editorAt).toStdString() << ", the name at "
                          << rectLogText(nameAt).toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(desk + QStringLiteral("/renamed.txt")); }, 10000));
    EXPECT_FALSE(QFileInfo::exists(path));
}
