/*
 * Tests the news window from outside: stored settings, geometry, mouse input, menu and painted
 * pixels, with gate providers behind a shared service. Lists reach a window in two ways: a test
 * hands one straight to its update slots, or it releases a gate and lets the service deliver it
 * through the event loop. Windows hold a plain pointer to the service, so they must be gone before
 * it, and its worker threads must end before the gates are taken out. Addresses a window would
 * open are collected in a list instead.
 */
#include "dovrel/core/ui/TextRoom.h"
#include "dovrel/widgets/WidgetFrame.h"
#include "dovrel/widgets/WidgetThreads.h"
#include "dovrel/widgets/news/DVNewsService.h"
#include "dovrel/widgets/newsview/DVNewsWindow.h"
#include "news/NewsGateProviders.h"
#include "support/ModalAnswerer.h"
#include "WidgetWindowTestEnv.h"
#include "support/QtWait.h"
#include "support/ChildProcess.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTranslator>
#include <QMenu>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

namespace {

using newsgate::GateNewsProvider;

// Holds the windows, their service and the gates of one test. The service is made on first need,
// so a test can also set up its own before it opens a window.
class NewsWindowTest : public widgetwindowtest::WidgetWindowTest {
protected:
    void SetUp() override
    {
        WidgetWindowTest::SetUp();
        registerNewsMetaTypes();
        setNewsProvider(NewsSourceBaiduHot, &hot);
        setNewsProvider(NewsSourceIthome, &ithome);
        setNewsProvider(NewsSourceSspai, &sspai);
        // Catches every address passed to the handler, so a test can check what a click opened
        // without starting a browser.
        setWidgetUrlHandler([this](const QString &url) { opened << url; });
    }
    void TearDown() override
    {
        // Windows first, since they point to the service, then the service, then the gates. A
        // worker still blocked at a gate would keep the thread count above zero and make the wait
        // below fail.
        windows.clear();
        service.reset();
        hot.releaseAll();
        ithome.releaseAll();
        sspai.releaseAll();
        ASSERT_TRUE(dvtest::waitWithEvents([] { return widgetThreadCount() == 0; }));
        QCoreApplication::processEvents();
        for (NewsSourceId id : {NewsSourceBaiduHot, NewsSourceIthome, NewsSourceSspai}) {
            setNewsProvider(id, nullptr);
        }
        setWidgetUrlHandler(nullptr);
        WidgetWindowTest::TearDown();
    }

    // Windows are owned by the fixture and stay open until TearDown, so in a loop the earlier ones
    // remain connected to the same service. With false the window gets a null service.
    DVNewsWindow *newsWindow(bool withService = true)
    {
        if (withService && !service) {
            service = std::make_unique<DVNewsService>();
        }
        windows.push_back(std::make_unique<DVNewsWindow>(hub(), withService ? service.get() : nullptr));
        windows.back()->show();
        return windows.back().get();
    }
    // A board list as the service hands it to the window.
    static NewsSnapshot boardList(int count, const QString &prefix = QStringLiteral("热搜条目"))
    {
        NewsSnapshot s = newsgate::items(QStringLiteral("baidu-hot"), prefix, count);
        // Carries the key of the realtime board, under which the window remembers the list for its
        // new marks.
        s.cache_key = DVNewsService::boardCacheKey(0);
        return s;
    }
    static void newsMove(QWidget &w, const QPoint &pos)
    {
        // The event reports the left button as held, which a drag needs; the same helper also
        // serves for hovering. It is delivered directly, so the real pointer stays where it is.
        QMouseEvent event(QEvent::MouseMove, pos, w.mapToGlobal(pos), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&w, &event);
    }
    static bool newsHas(const QImage &image, const QRect &rect, int r, int g, int b, int tolerance = 6)
    {
        // Clipped to the image first: an area wholly outside is empty and gives false instead of
        // reading beyond the edge. One matching pixel is enough, with each channel compared by
        // itself.
        const QRect area = rect.intersected(image.rect());
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (std::abs(c.red() - r) <= tolerance && std::abs(c.green() - g) <= tolerance &&
                    std::abs(c.blue() - b) <= tolerance) {
                    return true;
                }
            }
        }
        return false;
    }

    GateNewsProvider hot{NewsSourceBaiduHot};
    GateNewsProvider ithome{NewsSourceIthome};
    GateNewsProvider sspai{NewsSourceSspai};
    std::unique_ptr<DVNewsService> service;
    std::vector<std::unique_ptr<DVNewsWindow>> windows;
    QStringList opened;
};

TEST_F(NewsWindowTest, AFailureShowsOnceInTheEmptyListWithARetry)
{
    DVNewsWindow *w = newsWindow();
    // Calls the slot directly with no list loaded, so the result does not depend on a provider or
    // on timing.
    w->onFailed(QString::fromUtf8("网络请求失败，请检查网络连接"));
    ASSERT_TRUE(w->showsFailure());
    const QRect retry = w->retryLinkRect();
    ASSERT_FALSE(retry.isEmpty());
    EXPECT_TRUE(w->listRect().contains(retry));
    // The message stands in the list; the footer does not say it again.
    EXPECT_TRUE(w->footerText().isEmpty());
    const QImage image = render(*w, QStringLiteral("news-failure-with-retry"));
    // The wide tolerance also accepts softened edges of the link's letters: red from 65 to 145,
    // green from 130 to 210, blue from 215 up.
    EXPECT_TRUE(newsHas(image, retry, 105, 170, 255, 40));
    // The click starts a new load: message and link go at once, before an answer comes, and the
    // footer takes over.
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, retry.center());
    EXPECT_FALSE(w->showsFailure());
    EXPECT_TRUE(w->retryLinkRect().isEmpty());
    EXPECT_EQ(w->footerText(), QString::fromUtf8("正在刷新…"));
}

TEST_F(NewsWindowTest, StoredSettingsAreClampedOnReading)
{
    struct Case {
        int rows, alpha, readRows, readAlpha;
    };
    // The two settings treat bad values differently. A row count outside the range goes back to
    // 20, for 5 as well as for 40, while the alpha moves to the nearer end, 20 to 60 and 300 to
    // 255.
    for (const Case &c : {Case{5, 20, 20, 60}, Case{40, 300, 20, 255}, Case{30, 128, 30, 128}, Case{10, 60, 10, 60}}) {
        // Written before the window is made, because it reads its settings while it is being
        // built.
        writeWindowSetting("max_rows", c.rows, "DVNewsWindow");
        writeWindowSetting("alpha", c.alpha, "DVNewsWindow");
        DVNewsWindow *w = newsWindow(false);
        EXPECT_EQ(w->rowLimit(), c.readRows) << c.rows;
        EXPECT_EQ(w->backgroundAlpha(), c.readAlpha) << c.alpha;
    }
    writeWindowSetting("board", QStringLiteral("sports"), "DVNewsWindow");
    // Opening the window hands the stored board on to the service; the setting holds the board's
    // key, not its number.
    newsWindow();
    EXPECT_EQ(service->currentBoard(), NewsBoardSports);
}

TEST_F(NewsWindowTest, GeometryFollowsTheScale)
{
    for (double s : {1.0, 1.5}) {
        DVNewsWindow *w = newsWindow();
        moveAsUser(w, QPoint(100, 0)); // room below its title for all of it at either scale
        w->applyScale(s);
        // The size is rounded from the design size of 500 by 482: at 1.5 it is 750 by 723.
        ASSERT_EQ(w->size(), QSize(qRound(500 * s), qRound(482 * s)));
        const int W = w->width();
        const int H = w->height();
        // Buttons are 24 wide and placed from the right edge. The first starts 86 from it and the
        // third 34, so they follow each other every 26, with a gap of 2.
        EXPECT_EQ(w->titleButtonRect(0), QRect(W - qRound(86 * s), qRound(8 * s), qRound(24 * s), qRound(24 * s)));
        EXPECT_EQ(w->titleButtonRect(2).left(), W - qRound(34 * s));
        // Title, tabs and footer take 40, 32 and 28 from the height, each rounded by itself; at
        // scale 1 the list keeps 382 of 482.
        EXPECT_EQ(w->listRect(), QRect(0, qRound(40 * s), W, H - qRound(40 * s) - qRound(28 * s) - qRound(32 * s)));
        EXPECT_EQ(w->footerRect(), QRect(qRound(12 * s), H - qRound(28 * s), W - qRound(24 * s), qRound(28 * s)));
        // Eight tabs share what is left after margins of 8 on both sides and seven gaps of 2,
        // which make the 30. At 500 wide a tab gets 58.75, and the fourth starts at 190.25, hence
        // the tolerance of one pixel below.
        const double tw = (W - 30 * s) / 8;
        const QRect tab3 = w->boardTabRect(3);
        EXPECT_NEAR(tab3.x(), 8 * s + 3 * (tw + 2 * s), 1);
        EXPECT_NEAR(tab3.y(), H - 60 * s, 1);
        EXPECT_NEAR(tab3.width(), tw, 1);
        EXPECT_TRUE(w->boardTabRect(8).isEmpty());
        w->onBoardUpdated(NewsBoardRealtime, boardList(50));
        // The list starts below the title and its rows are 38 high: at scale 1, y = 41 lies in the
        // first row and y = 117 in the third.
        EXPECT_EQ(w->rowAt(QPoint(100, qRound(40 * s) + 1)), 0);
        EXPECT_EQ(w->rowAt(QPoint(100, qRound(40 * s + 38 * s * 2 + 1))), 2);
        // 20 rows: the scroll ends where the 20th row's bottom meets the list's bottom.
        EXPECT_DOUBLE_EQ(w->maxScroll(), 38 * s * 20 - (H - 40 * s - 28 * s - qRound(32 * s)));
        const QRectF search = w->searchRect();
        EXPECT_GT(search.x(), 12 * s);
        EXPECT_DOUBLE_EQ(search.y(), 8 * s);
    }
    DVNewsWindow *feeds = newsWindow(false); // no tabs without the hot-search source
    EXPECT_TRUE(feeds->boardTabRect(0).isEmpty());
    // Without tabs the list gains their 32 and is 414 high.
    EXPECT_EQ(feeds->listRect().height(), 482 - 40 - 28);
}

TEST_F(NewsWindowTest, HoveringATabSwitchesTheBoardButNotWhileCollapsed)
{
    DVNewsWindow *w = newsWindow();
    w->onBoardUpdated(NewsBoardRealtime, boardList(30));
    // Moving onto a tab is enough, no click is needed. The choice is also stored, by the key of
    // the board, so the next window opens on it.
    newsMove(*w, w->boardTabRect(3).center());
    EXPECT_EQ(service->currentBoard(), NewsBoardEntertainment);
    EXPECT_EQ(windowSetting("board", "DVNewsWindow").toString(), QStringLiteral("new_entertainment"));
    // The gate still holds the fetch, so the new board has no list and the footer says that it is
    // loading.
    EXPECT_EQ(w->footerText(), QString::fromUtf8("正在获取资讯…"));
    // Taken before collapsing, while the tabs are laid out. The move then goes to the place where
    // the tab had been.
    const QRect tab5 = w->boardTabRect(5);
    w->setCollapsed(true);
    newsMove(*w, tab5.center());
    EXPECT_EQ(service->currentBoard(), NewsBoardEntertainment);
}

TEST_F(NewsWindowTest, RowClickOpensOnlyWebAddressesAndDragScrolls)
{
    DVNewsWindow *w = newsWindow();
    NewsSnapshot list = boardList(30);
    // A local file, and below it a web address with a space in its host, which does not parse.
    // Both rows can be clicked, but neither address may reach the handler.
    list.items[1].url = QStringLiteral("file:///etc/passwd");
    list.items[2].url = QStringLiteral("https://exa mple.test/bad");
    w->onBoardUpdated(NewsBoardRealtime, list);
    const int drag = QApplication::startDragDistance();
    const QPoint row0 = w->rowRect(0).center();
    QTest::mousePress(w, Qt::LeftButton, {}, row0);
    // One pixel short of the drag distance, so the release still counts as a click on the row.
    newsMove(*w, row0 + QPoint(0, drag - 1));
    QTest::mouseRelease(w, Qt::LeftButton, {}, row0 + QPoint(0, drag - 1));
    EXPECT_EQ(opened, QStringList{list.items[0].url});
    for (int row : {1, 2}) {
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rowRect(row).center());
    }
    EXPECT_EQ(opened.size(), 1); // neither the file nor the malformed address
    EXPECT_TRUE(DVNewsWindow::rowUrl(list.items[1]).isEmpty());

    const QPoint row4 = w->rowRect(4).center();
    QTest::mousePress(w, Qt::LeftButton, {}, row4);
    // Past the drag distance the press becomes a scroll. The offset equals the whole way moved,
    // including the part before the threshold: with a distance of 10 the list moves by 50.
    newsMove(*w, row4 - QPoint(0, drag + 40));
    QTest::mouseRelease(w, Qt::LeftButton, {}, row4 - QPoint(0, drag + 40));
    EXPECT_DOUBLE_EQ(w->scrollOffset(), drag + 40);
    // The release after a drag does not open the row it started on.
    EXPECT_EQ(opened.size(), 1);
}

TEST_F(NewsWindowTest, WebSearchEncodesTheQuery)
{
    env().setVar("DOVREL_NEWS_SEARCH_URL", "http://127.0.0.1:9");
    DVNewsWindow *w = newsWindow();
    // Spaces at the ends are cut off, the one inside becomes %20. The characters & = and / are
    // encoded so that they stay part of the query, and the tilde stays as it is.
    w->searchField()->setText(QString::fromUtf8("  天气 a&b=c/d~  "));
    w->openWebSearch();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first(), QStringLiteral("http://127.0.0.1:9/s?wd=%E5%A4%A9%E6%B0%94%20a%26b%3Dc%2Fd~"));
    // The field is emptied after the search, which is why the second call finds nothing to look
    // for.
    EXPECT_TRUE(w->searchField()->text().isEmpty());
    w->openWebSearch(); // empty: nothing
    EXPECT_EQ(opened.size(), 1);
}

TEST_F(NewsWindowTest, NewMarksCompareWithThePreviousListOfTheSameKey)
{
    DVNewsWindow *w = newsWindow();
    NewsSnapshot first = boardList(5);
    w->onBoardUpdated(NewsBoardRealtime, first);
    EXPECT_TRUE(w->newMarks().isEmpty()); // the first list seen under the key
    NewsSnapshot second = first;
    NewsItem added;
    added.title = QStringLiteral("fresh entry");
    // Marks go by the id and not by the title, so an item built by hand needs its id set.
    added.id = newsTitleHash(added.title);
    second.items.prepend(added);
    w->onBoardUpdated(NewsBoardRealtime, second);
    // The five older items have shifted down by one row but are not marked, since ids are compared
    // and not positions.
    EXPECT_EQ(w->newMarks(), QSet<std::uint32_t>{added.id});
    NewsSnapshot feed = newsgate::items(QStringLiteral("ithome"), QStringLiteral("feed"), 3);
    w->onSnapshotUpdated(feed); // another key: nothing new
    EXPECT_TRUE(w->newMarks().isEmpty());
    // The lists are remembered for each key. If the window kept just the last one shown, coming
    // back from the feed would mark the whole board as new.
    w->onBoardUpdated(NewsBoardRealtime, second); // unchanged since the last list of that key
    EXPECT_TRUE(w->newMarks().isEmpty());
}

// Records the entries of a context menu, optionally saves it, and chooses
// `entry` in the submenu `sub`.
dvtest::ModalAnswerer::Answer newsMenuAnswer(QStringList &top, QStringList &checked, const QString &sub,
                                             const QString &entry, bool shot = false)
{
    // The two lists are captured by reference, so they must outlive the answer; the other values
    // are copied. Each opening clears the lists, which lets one pair serve for several menus.
    return [&top, &checked, sub, entry, shot](QWidget *popup) {
        auto *menu = qobject_cast<QMenu *>(popup);
        // The answer may be called for a popup of another kind, which is left alone.
        if (!menu) {
            return;
        }
        top.clear();
        checked.clear();
        if (shot) {
            QImage image(menu->size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::white);
            menu->render(&image);
            dvtest::saveTestShot(image, QStringLiteral("news_window_menu"));
        }
        for (QAction *a : menu->actions()) {
            // A separator has no text and so appears as an empty string in the list.
            top << a->text();
            if (!a->menu()) {
                continue;
            }
            for (QAction *s : a->menu()->actions()) {
                // The mark is read before the entry is triggered, so for the entry chosen the list
                // tells the state before the choice. Marks of all submenus go into the same list.
                if (s->isChecked()) {
                    checked << s->text();
                }
                if (a->text() == sub && s->text() == entry) {
                    s->trigger();
                }
            }
        }
        // Triggering an entry from code does not close the menu, so it is closed here; otherwise
        // it would stay open and the call that opened it would not return.
        menu->close();
    };
}

TEST_F(NewsWindowTest, MenuListsTheEntriesAndAppliesChoices)
{
    // 180 of 255 is about 0.706, and the menu marks the entry for 70%.
    writeWindowSetting("alpha", 180, "DVNewsWindow");
    DVNewsWindow *w = newsWindow();
    QStringList top;
    QStringList checked;
    // The answerer has to exist before the event is sent, because the menu opens and is answered
    // inside sendEvent.
    const auto openMenu = [w](const dvtest::ModalAnswerer::Answer &answer) {
        dvtest::ModalAnswerer answerer(dvtest::ModalAnswerer::acceptDialog(), answer);
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(50, 100), w->mapToGlobal(QPoint(50, 100)));
        QApplication::sendEvent(w, &event);
    };
    openMenu(newsMenuAnswer(top, checked, QString::fromUtf8("显示条数"), QString::fromUtf8("30 条"), true));
    EXPECT_EQ(top, (QStringList{QString::fromUtf8("立即刷新"), QString(), QString::fromUtf8("切换来源"),
                                QString::fromUtf8("榜单"), QString::fromUtf8("显示条数"), QString::fromUtf8("透明度"),
                                QString(), QString::fromUtf8("收起"), QString::fromUtf8("置顶"),
                                QString::fromUtf8("关闭")}));
    EXPECT_TRUE(checked.contains(QString::fromUtf8("70%")));
    EXPECT_TRUE(checked.contains(QString::fromUtf8("20 条")));
    EXPECT_EQ(w->rowLimit(), 30);
    // The choice takes effect at once and is also stored for the next window.
    EXPECT_EQ(windowSetting("max_rows", "DVNewsWindow").toInt(), 30);

    QSignalSpy sourceChanged(w, &DVNewsWindow::sigSourceChanged);
    openMenu(newsMenuAnswer(top, checked, QString::fromUtf8("切换来源"), newsSources()[0].title));
    EXPECT_EQ(sourceChanged.count(), 0); // the source already shown: nothing
    openMenu(newsMenuAnswer(top, checked, QString::fromUtf8("切换来源"), newsSources()[2].title));
    ASSERT_EQ(sourceChanged.count(), 1);
    EXPECT_EQ(service->currentSource(), NewsSourceSspai);
    // The search box moves to where the new name ends at once, before any list comes.
    EXPECT_EQ(w->titleText(), newsSources()[2].title);
    EXPECT_EQ(w->findChild<QLineEdit *>()->geometry().left(), w->titleRect().right() + 1 + 10);
    // This choice is made with a feed as the source, so the same opening also shows the menu
    // without the boards entry. Half of 255 is 127.5, which is rounded to 128.
    openMenu(newsMenuAnswer(top, checked, QString::fromUtf8("透明度"), QString::fromUtf8("50%")));
    EXPECT_FALSE(top.contains(QString::fromUtf8("榜单"))); // boards only for the hot-search source
    EXPECT_EQ(w->backgroundAlpha(), 128);
}

TEST_F(NewsWindowTest, PinningAndCollapsingKeepThePlace)
{
    // The second monitor lies to the left of the main one, so global x runs below zero. The work
    // areas are 40 shorter than the screens.
    useMonitors({monitor(QRect(-1920, 0, 1920, 1080), QRect(-1920, 0, 1920, 1040), 96, false),
                 monitor(QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1040), 96, true)});
    writeWindowSetting("geometry_global", QRect(-800, 200, 500, 482), "DVNewsWindow");
    DVNewsWindow *w = newsWindow();
    // While not pinned, the position counts from the left edge of the whole desktop: -800 + 1920 =
    // 1120. A pinned window reports global coordinates, so the same place reads -800.
    EXPECT_EQ(w->pos(), QPoint(1120, 200));
    w->setPinned(true);
    EXPECT_EQ(w->geometry().topLeft(), QPoint(-800, 200));
    EXPECT_TRUE(windowSetting("is_top", "DVNewsWindow").toBool());
    w->setPinned(false);
    EXPECT_EQ(w->pos(), QPoint(1120, 200));
    w->setCollapsed(true);
    // The height of a collapsed window, which must not find its way into the stored geometry.
    EXPECT_EQ(w->height(), 44);
    const QPoint grip(w->width() / 2 - 100, 30);
    // Makes sure that the press below lands on the bar and not on a button, which would not start
    // a move.
    ASSERT_EQ(w->titleButtonAt(grip), -1);
    QTest::mousePress(w, Qt::LeftButton, {}, grip);
    newsMove(*w, grip + QPoint(30, 40));
    QTest::mouseRelease(w, Qt::LeftButton, {}, grip + QPoint(30, 40));
    // The drag by 30 and 40 moves the stored corner from (-800, 200) to (-770, 240). The height
    // stays 482 though the window is collapsed, so it can open again at full size.
    EXPECT_EQ(windowSetting("geometry_global", "DVNewsWindow").toRect(), QRect(-770, 240, 500, 482));
    QTest::mouseDClick(w, Qt::LeftButton, {}, w->titleButtonRect(0).center()); // on a button: no change
    EXPECT_TRUE(w->isCollapsed());
    QTest::mouseDClick(w, Qt::LeftButton, {}, grip);
    EXPECT_FALSE(w->isCollapsed());
}

TEST_F(NewsWindowTest, RendersTheListAtBothScales)
{
    for (double s : {1.0, 1.5}) {
        DVNewsWindow *w = newsWindow();
        w->applyScale(s);
        NewsSnapshot list = boardList(50, QString::fromUtf8("今日热搜话题"));
        w->onBoardUpdated(NewsBoardRealtime, list);
        // The second list differs from the first by one item, so exactly that row should carry the
        // new badge.
        NewsSnapshot next = list;
        NewsItem fresh;
        // Longer than a row is wide, so the title must be cut and the badge must still find room
        // to its right.
        fresh.title = QString::fromUtf8("一条标题很长很长很长很长很长很长很长很长很长很长很长很长的新热搜");
        fresh.url = QStringLiteral("https://example.test/new");
        fresh.hot = 5000000;
        fresh.id = newsTitleHash(fresh.title);
        next.items.insert(3, fresh);
        w->onBoardUpdated(NewsBoardRealtime, next);
        const QImage image = render(*w, QStringLiteral("news_hot_%1x").arg(s));
        // Flame badges on the first three rows only.
        for (int row = 0; row < 4; ++row) {
            // The place of the flame badge in the row: 34 from the left, 8 below the top of the
            // row, 22 square, all scaled.
            const QRect badge(qRound(34 * s), w->rowRect(row).top() + qRound(8 * s), qRound(22 * s), qRound(22 * s));
            EXPECT_EQ(newsHas(image, badge, 255, 107, 94), row < 3) << row << " at " << s;
        }
        // The new badge right of the elided fourth title.
        const QRect row3 = w->rowRect(3);
        EXPECT_TRUE(newsHas(image, QRect(w->width() / 2, row3.top(), w->width() / 2, row3.height()), 64, 148, 232))
            << s;
        // The scroll thumb at the right edge, the current tab's indicator.
        EXPECT_TRUE(newsHas(image, QRect(w->width() - qRound(3 * s), qRound(40 * s), qRound(3 * s), qRound(30 * s)),
                            110, 118, 132, 30))
            << s;
        EXPECT_TRUE(newsHas(image, w->boardTabRect(0), 76, 154, 255)) << s;
        // The time is that of the fetch under the fixed clock. The count is that of the rows
        // shown, limited to 20, although the list holds 51.
        EXPECT_EQ(w->footerText(), QString::fromUtf8("更新于 14:20 · 20 条"));
    }
    // The first feed standing in for the realtime board: the footer says so, no tabs on a feed.
    hot.answer(NewsBoardRealtime, false);
    DVNewsWindow *w = newsWindow();
    // Chooses the source with its realtime board set to fail, so both gates must open: the board
    // first, then the feed that stands in.
    service->setSource(NewsSourceBaiduHot);
    hot.release(NewsBoardRealtime);
    ithome.release(-1);
    ASSERT_TRUE(dvtest::waitWithEvents([w] { return w->shownSnapshot().hasData(); }));
    EXPECT_TRUE(w->footerText().endsWith(QString::fromUtf8("已切换到 ") + newsSourceTitle(QStringLiteral("ithome"))));
    render(*w, QStringLiteral("news_fallback"));
    service->setSource(NewsSourceIthome);
    ithome.release(-1);
    ASSERT_TRUE(dvtest::waitWithEvents([this] { return !service->isLoading(); }));
    const QImage feed = render(*w, QStringLiteral("news_feed"));
    // Looks for the colour of the tab indicator in the strip of 32 above the footer, where the
    // tabs would be.
    EXPECT_FALSE(newsHas(feed, QRect(0, w->height() - 60, w->width(), 32), 76, 154, 255));
    EXPECT_TRUE(w->boardTabRect(0).isEmpty());
}

// The device columns of `rect` (logical) that hold a bright pixel of text.
std::vector<int> titleInkColumns(const QImage &image, const QRect &rect)
{
    // The rectangle is in logical units and the image in device pixels: at a ratio of 2, x = 12
    // becomes column 24.
    const qreal dpr = image.devicePixelRatio();
    const QRect area = QRect(QPointF(rect.topLeft() * dpr).toPoint(), QSizeF(rect.size() * dpr).toSize())
                           .intersected(image.rect());
    // Filled from left to right, so the first and last entries are the ends of the text. The list
    // is empty when there is no ink, so callers must check before they read the ends.
    std::vector<int> columns;
    for (int x = area.left(); x <= area.right(); ++x) {
        for (int y = area.top(); y <= area.bottom(); ++y) {
            const QColor c = image.pixelColor(x, y);
            // The brightest channel decides: the title's pen at 250 counts, while the ground used
            // by the caller at 120 does not. One such pixel is enough for a column.
            if (std::max({c.red(), c.green(), c.blue()}) > 150) {
                columns.push_back(x);
                break;
            }
        }
    }
    return columns;
}

// The source's name in the title bar, then the search box where the name
// ends: the name is measured once, so it is never cut to "…" by its own box,
// whatever the scale, the device pixel ratio or the font.
// Made narrower (a small screen, the user's resize) and wider again, the
// search box keeps out of the buttons at the right end of the title.
TEST_F(NewsWindowTest, TheSearchBoxKeepsClearOfTheButtonsAtEveryWidth)
{
    DVNewsWindow *w = newsWindow();
    w->applyScale(1.0);
    w->show();
    // Narrower in steps and then wider than at the start, on the same window, so a position left
    // over from the size before would show.
    for (int asked : {500, 300, 400, 620}) {
        w->resize(asked, w->height());
        const int width = w->width(); // no narrower than its title and boards read
        const QRect search = w->findChild<QLineEdit *>()->geometry();
        // The first button starts 86 from the right edge, so this keeps about 10 free between the
        // search box and the buttons.
        EXPECT_LE(search.right(), width - 96) << width << ": over the buttons";
        // The right edge of a QRect is its last pixel, so 1 is added to get the end of the title,
        // then the gap of 10.
        EXPECT_EQ(search.left(), w->titleRect().right() + 1 + 10) << width;
        if (asked == 300) {
            dvtest::saveTestShot(w->grab().toImage(), QStringLiteral("news_narrow_300"));
        }
    }
}

// Made as narrow as it can be (a small screen), in either language and at
// every scale, the window still shows the source's name and every board's
// name whole; it is never made narrower than the width it opens at.
TEST_F(NewsWindowTest, MadeNarrowTheTitleAndTheBoardNamesStayReadable)
{
    QTranslator english;
    ASSERT_TRUE(english.load(QString::fromStdString(dvtest::builtProgram("translations/dovrel_en.qm"))));
    // Each language gets windows of its own, made after the translator is in place. The translator
    // is taken out again at the end of the pass so that later tests see Chinese.
    for (const bool inEnglish : {false, true}) {
        if (inEnglish) {
            QCoreApplication::installTranslator(&english);
        }
        for (double s : {1.0, 1.5}) {
            SCOPED_TRACE(QStringLiteral("%1 at %2").arg(inEnglish ? "English" : "Chinese").arg(s).toStdString());
            DVNewsWindow *w = newsWindow();
            w->applyScale(s);
            w->show();
            // The minimum must not exceed the width of 500 that the window opens at, or longer
            // names would force it open wider.
            EXPECT_LE(w->minimumWidth(), qRound(500 * s));
            // Asks for half the opening width; where the minimum is larger, the window stops
            // there, and that is the width to be checked.
            w->resize(qRound(250 * s), w->height());
            ASSERT_GE(w->width(), w->minimumWidth());
            ASSERT_FALSE(w->boardTabRect(0).isEmpty()) << "the boards are shown";
            EXPECT_EQ(w->shownTitle(), w->titleText());
            for (int i = 0; i < 8; ++i) {
                const QString shown = w->shownBoardTabText(i);
                // A name that did not fit would end in the ellipsis, U+2026.
                EXPECT_FALSE(shown.endsWith(QChar(0x2026))) << i << ": " << shown.toStdString();
            }
            if (inEnglish && s == 1.0) {
                dvtest::saveTestShot(w->grab().toImage(), QStringLiteral("news_narrowest_english"));
            }
        }
        if (inEnglish) {
            QCoreApplication::removeTranslator(&english);
        }
    }
}

TEST_F(NewsWindowTest, TheSourceNameIsShownWholeBeforeTheSearchBox)
{
    // Made before the first window, with the feed already chosen, so that newsWindow takes this
    // service and the title shows the feed's name from the start.
    service = std::make_unique<DVNewsService>();
    service->setSource(NewsSourceIthome);
    const QString name = newsSourceTitle(QStringLiteral("ithome"));
    ASSERT_EQ(name, QString::fromUtf8("IT之家"));
    // Counts the combinations of font and scale in which the name's width is not a whole number.
    int fractional = 0;
    for (const char *family : {"", "DejaVu Sans", "WenQuanYi Micro Hei"}) {
        for (double s : {1.0, 1.25, 1.5, 1.75, 2.0}) {
            DVNewsWindow *w = newsWindow();
            // The empty family keeps the window's own font.
            if (*family) {
                QFont f = w->font();
                f.setFamily(QString::fromLatin1(family));
                w->setFont(f);
            }
            w->applyScale(s);
            const std::string where = QStringLiteral("%1 at %2").arg(QString::fromLatin1(family)).arg(s).toStdString();
            ASSERT_EQ(w->titleText(), name) << where;
            QFont titleFont = w->font();
            // Must be the same font as the title bar uses, 15 scaled and rounded, or the widths
            // below would not compare: at 1.25 the size is 18.75 and becomes 19.
            titleFont.setPixelSize(qRound(15 * s));
            titleFont.setWeight(57);
            const qreal advance = QFontMetricsF(titleFont).horizontalAdvance(name);
            fractional += advance != std::floor(advance);
            const QRect title = w->titleRect();
            const QRect search = w->findChild<QLineEdit *>()->geometry();
            EXPECT_EQ(w->shownTitle(), name) << where;
            // Together the two limits mean the width rounded up: an advance of 60.3 needs 61, and
            // exactly 60 stays 60. Rounded down, the box would be narrower than the name and cut
            // it.
            EXPECT_GE(title.width(), advance) << where;
            EXPECT_LT(title.width(), advance + 1) << where;
            EXPECT_EQ(search.left(), title.right() + 1 + qRound(10 * s)) << where;
            for (qreal dpr : {1.0, 2.0}) {
                // The pixels: the title's ink spans the columns the whole name
                // drawn alone spans (with "…" it would end an em or more early).
                QImage image(w->size() * dpr, QImage::Format_ARGB32_Premultiplied);
                image.setDevicePixelRatio(dpr);
                image.fill(QColor(70, 90, 120));
                // Draws the window and its children without the window's background, so the fill
                // above stays visible behind the parts that let it through.
                w->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
                QImage alone(image.size(), QImage::Format_ARGB32_Premultiplied);
                alone.setDevicePixelRatio(dpr);
                // Takes the colour from the bar just above the text, so that the name drawn alone
                // stands on the same ground and its soft edges pass the brightness limit in the
                // same columns.
                alone.fill(image.pixelColor((QPointF(title.left() + 1, 5 * s) * dpr).toPoint())); // the bar's ground
                {
                    // The inner block ends the painter before the image is read.
                    QPainter p(&alone);
                    p.setRenderHint(QPainter::Antialiasing, true);
                    p.setRenderHint(QPainter::TextAntialiasing, true);
                    p.setFont(titleFont);
                    p.setPen(QColor(240, 244, 250));
                    // The same rectangle and alignment as the title bar, so the two drawings can
                    // be compared column by column.
                    p.drawText(title, Qt::AlignLeft | Qt::AlignVCenter, name);
                }
                const std::vector<int> shown = titleInkColumns(image, title);
                const std::vector<int> whole = titleInkColumns(alone, title);
                ASSERT_FALSE(whole.empty()) << where << " x" << dpr;
                ASSERT_FALSE(shown.empty()) << where << " x" << dpr;
                // One column of difference is allowed at each end, and two in the number of
                // columns, for edge pixels that fall just to either side of the brightness limit.
                EXPECT_NEAR(shown.front(), whole.front(), 1) << where << " x" << dpr;
                EXPECT_NEAR(shown.back(), whole.back(), 1) << where << " x" << dpr;
                EXPECT_NEAR(double(shown.size()), double(whole.size()), 2) << where << " x" << dpr;
                if (s == 1.5 && dpr == 2.0) {
                    dvtest::saveTestShot(image.copy(0, 0, image.width(), qRound(40 * s * dpr)),
                                         QStringLiteral("news_title_%1").arg(*family ? family : "default"));
                }
            }
        }
    }
    // If every width were whole, the checks above would pass without testing the rounding, so at
    // least one fraction is required.
    EXPECT_GT(fractional, 0) << "some name width has a fraction, the case that was cut";
}

} // namespace
