/*
 * Tests the settings centre as a window: its navigation list and page stack, which have to stay in
 * step, its dragging, its painting and its rebuilding for another scale or language. A test gets
 * the window from showSettingsCenter() or openAtDpi() and then works on its widgets directly.
 * exec() shows the window and returns at once, close() only hides it, and a further
 * showSettingsCenter() replaces it. The replaced window is deleted later, so tests that follow its
 * end hold a QPointer and deliver the deferred deletion themselves.
 */
#include "dovrel/desktop/host/DVBackgroundWindow.h"
#include "dovrel/desktop/hub/DVDesktopWindow.h"
#include "SettingsTestSupport.h"

#include "dovrel/core/data/DataConfig.h"
#include "dovrel/core/desktop/DesktopLayer.h"
#include "dovrel/core/desktop/SettingsCenter.h"
#include "dovrel/settings/DeskSettingsDlg.h"
#include "dovrel/settings/hosted/FileTypesPage.h"
#include "dovrel/wallpaper/WallpaperPage.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QLayout>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using settingstest::SettingsCentreTest;

// Reads the titles from top to bottom, so one comparison covers both wording and order.
QStringList settingsNavTitles(const BoxSettingsDlg *dlg)
{
    QStringList titles;
    for (int i = 0; i < dlg->navList->count(); ++i) {
        titles << dlg->navList->item(i)->text();
    }
    return titles;
}

platform::MonitorInfo settingsMonitorA()
{
    return settingstest::settingsMonitor(QStringLiteral("A"), QRect(0, 0, 1920, 1080), 96, true);
}

// Joins monitor A at its right edge, x = 1920. At 144 dpi its scale is 144 / 96 = 1.5, so a window
// that crosses over has to be rebuilt.
platform::MonitorInfo settingsMonitorB()
{
    return settingstest::settingsMonitor(QStringLiteral("B"), QRect(1920, 0, 2880, 1620), 144, false);
}

// Leaves the window visible and on the given row. A caller that goes on to look at the window gets
// the page of its last call.
void saveTestShotOfPage(BoxSettingsDlg *dlg, int row, const QString &name)
{
    dlg->navList->setCurrentRow(row);
    dlg->exec();
    QTest::qWait(50);
    EXPECT_TRUE(settingstest::saveTestShot(dlg, name));
}

// The place in this list is also the index of the page in the stack, and other tests find a row by
// its title here.
const QStringList kSettingsRows{QStringLiteral("基本设置"), QStringLiteral("界面外观"), QStringLiteral("快捷键"),
                                QStringLiteral("屏保"),     QStringLiteral("壁纸"),     QStringLiteral("类型编辑"),
                                QStringLiteral("系统设置"), QStringLiteral("关于")};

TEST_F(SettingsCentreTest, EightRowsStandInOrderWithTheirPages)
{
    BoxSettingsDlg *dlg = showSettingsCenter(nullptr);
    EXPECT_EQ(currentSettingsCenter(), dlg);
    // The window was asked for without a parent, so no other widget deletes it.
    EXPECT_EQ(dlg->parent(), nullptr);
    EXPECT_EQ(settingsNavTitles(dlg), kSettingsRows);
    // Fatal, since the loop below goes through the indexes 0 to 7.
    ASSERT_EQ(dlg->pages->count(), 8);
    EXPECT_EQ(dlg->navList->currentRow(), 0);
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("设置中心"));
    EXPECT_TRUE(dlg->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(dlg->windowFlags() & Qt::Tool);

    // Each row shows its own page: the page titles follow the rows.
    for (int row = 0; row < 8; ++row) {
        // Equal indexes alone wouldn't show that the right page was added at each place, so each
        // page is also known by a widget that belongs on it.
        dlg->navList->setCurrentRow(row);
        EXPECT_EQ(dlg->pages->currentIndex(), row);
        if (row == 2) {
            EXPECT_EQ(dlg->pages->currentWidget()->findChild<QGroupBox *>(), dlg->hotkeyGroup);
            continue;
        }
        if (row == 0) {
            EXPECT_TRUE(dlg->pages->currentWidget()->isAncestorOf(dlg->deskSettings->configGroup));
            continue;
        }
        if (row == 1) {
            EXPECT_TRUE(dlg->pages->currentWidget()->isAncestorOf(dlg->themeGroup));
            continue;
        }
        if (row == 5) {
            // This page stands in the stack itself; the other pages are looked at through a widget
            // that they contain.
            EXPECT_EQ(dlg->pages->currentWidget(), static_cast<QWidget *>(dlg->fileTypesPage));
            continue;
        }
        if (row == 4) {
            EXPECT_TRUE(dlg->pages->currentWidget()->isAncestorOf(dlg->wallpaperPage));
            continue;
        }
        if (row == 6 || row == 7) {
            // The two members are cast to QWidget because both sides of the conditional need a
            // common type.
            QWidget *own = row == 6 ? static_cast<QWidget *>(dlg->deskSettings->systemGroup)
                                    : static_cast<QWidget *>(dlg->deskSettings->aboutCard);
            EXPECT_TRUE(dlg->pages->currentWidget()->isAncestorOf(own));
            continue;
        }
        if (row == 3) {
            EXPECT_TRUE(dlg->pages->currentWidget()->isAncestorOf(dlg->deskSettings->saverStoreGroup));
            continue;
        }
        auto *title = dlg->pages->currentWidget()->findChild<QLabel *>(QStringLiteral("pageTitle"));
        ASSERT_NE(title, nullptr) << row;
        EXPECT_EQ(title->text(), kSettingsRows.at(row));
    }
    // The items that the window remembers have to point at the same rows that the loop has just
    // gone through.
    EXPECT_EQ(dlg->navList->row(dlg->appearanceNavItem), 1);
    EXPECT_EQ(dlg->navList->row(dlg->wallpaperNavItem), 4);
    EXPECT_EQ(dlg->navList->row(dlg->fileTypesNavItem), 5);
    EXPECT_EQ(dlg->navList->row(dlg->deskSettings->saverRow()), 3);
    EXPECT_EQ(dlg->hotkeyRow, 2);
    // The builder's pages sit in scroll areas with their top margin taken away.
    auto *general = qobject_cast<QScrollArea *>(dlg->pages->widget(0));
    ASSERT_NE(general, nullptr);
    EXPECT_EQ(general->widget()->layout()->contentsMargins().top(), 0);
}

// The wanted index of a page is only a wish. When the list is too short for it, the page goes to
// the end, and list and stack have to agree on the place.
TEST_F(SettingsCentreTest, PagesAreAppendedWhenTheBuilderAddedNone)
{
    BoxSettingsDlg *dlg = showSettingsCenter(nullptr);
    // Empties both sides by hand. takeItem() passes the item to the caller, and removeWidget()
    // takes a page out without deleting it, so both need their own delete.
    while (dlg->navList->count() > 0) {
        delete dlg->navList->takeItem(0);
        QWidget *page = dlg->pages->widget(0);
        dlg->pages->removeWidget(page);
        delete page;
    }
    const char *titles[] = {"界面外观", "快捷键", "壁纸", "类型编辑"};
    // Places in the full list of eight. Here they come out as 0, 1, 2 and 3: index 1 is asked for
    // with no rows there, 2 with one, 4 with two and 5 with three.
    const int indexes[] = {1, 2, 4, 5};
    for (int i = 0; i < 4; ++i) {
        auto *page = new QWidget;
        page->setObjectName(QString::fromUtf8(titles[i]));
        ASSERT_NE(dlg->addNavPage(page, QString::fromUtf8(titles[i]), indexes[i], 8), nullptr);
        if (i == 0) {
            EXPECT_EQ(dlg->navList->currentRow(), 0); // the first row becomes current
        }
    }
    EXPECT_EQ(settingsNavTitles(dlg), (QStringList{QStringLiteral("界面外观"), QStringLiteral("快捷键"),
                                                   QStringLiteral("壁纸"), QStringLiteral("类型编辑")}));
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(dlg->pages->widget(i)->objectName(), QString::fromUtf8(titles[i]));
    }
    // A null page is refused and adds no row, as the unchanged count shows. Otherwise the list
    // would have a row more than the stack has pages.
    EXPECT_EQ(dlg->addNavPage(nullptr, QStringLiteral("x"), 0, 8), nullptr);
    EXPECT_EQ(dlg->navList->count(), 4);
    // The page builder has an addNavPage() of its own, which has to refuse in the same way.
    EXPECT_EQ(dlg->deskSettings->addNavPage(nullptr, QStringLiteral("x"), 30), nullptr);
    EXPECT_EQ(dlg->navList->count(), 4);
}

TEST_F(SettingsCentreTest, NavRowsAndSizesFollowTheScale)
{
    BoxSettingsDlg *dlg = openAtDpi(120); // 1.25
    EXPECT_DOUBLE_EQ(dlg->scale, 1.25);
    // 800 by 600 at scale 1, times 1.25. The test with two monitors expects 1200 by 900 at 1.5
    // from the same base.
    EXPECT_EQ(dlg->size(), QSize(1000, 750));
    // 153 * 1.25 = 191.25, rounded to 191; the font below gets 13 * 1.25 = 16.25, rounded to 16.
    EXPECT_EQ(dlg->navList->width(), qRound(153 * 1.25));
    EXPECT_EQ(dlg->appearanceNavItem->sizeHint().height(), 52);
    EXPECT_TRUE(dlg->styleSheet().contains(QStringLiteral("border-radius: 11px; padding-left: 9px;")));
    EXPECT_EQ(dlg->font().pixelSize(), qRound(13 * 1.25));
}

TEST_F(SettingsCentreTest, ExecTwiceLeavesOneVisibleWindow)
{
    BoxSettingsDlg *dlg = showSettingsCenter(nullptr);
    // The result 0 comes back while the window is still up, so exec() doesn't block as a QDialog's
    // usually does.
    EXPECT_EQ(dlg->exec(), 0);
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_EQ(dlg->exec(), 0);
    EXPECT_TRUE(dlg->isVisible());
    int visible = 0;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        // Other top-level widgets may exist as well, so only visible settings windows are counted.
        if (qobject_cast<BoxSettingsDlg *>(w) && w->isVisible()) {
            ++visible;
        }
    }
    EXPECT_EQ(visible, 1);

    // Closing only hides; a new call replaces the window.
    dlg->close();
    EXPECT_FALSE(dlg->isVisible());
    // A closed window remains the current one until another replaces it.
    EXPECT_EQ(currentSettingsCenter(), dlg);
    // Becomes null when the window is destroyed; a plain pointer couldn't show that.
    QPointer<BoxSettingsDlg> old(dlg);
    BoxSettingsDlg *next = showSettingsCenter(nullptr);
    EXPECT_NE(next, dlg);
    QTest::qWait(0);
    // A deferred deletion waits for the event loop. Sending it here makes it happen before the
    // check.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(old.isNull());
}

// The window tears down its navigation list before the pages: the events the
// pages still get on their way out reach the page builder, which must have
// let go of the list by then (the screen-saver page's filter looked at it).
TEST_F(SettingsCentreTest, PageBuilderLetsGoOfTheNavigationListTornDownBeforeThePages)
{
    BoxSettingsDlg *dlg = showSettingsCenter(nullptr);
    ASSERT_NE(dlg->deskSettings, nullptr);
    // The builder has to know the list at first, or the null at the end would prove nothing.
    ASSERT_EQ(dlg->deskSettings->navigationList(), dlg->navList);
    // The screen-saver page has to be the current one, since its filter gets the events during the
    // teardown. The row is found by title, so it doesn't depend on a number.
    dlg->navList->setCurrentRow(kSettingsRows.indexOf(QStringLiteral("屏保")));
    dlg->exec();
    QTest::qWait(0);

    // The list and the page stack share one parent, in that order, as in the
    // window's own teardown.
    QWidget *body = dlg->navList->parentWidget();
    // The stack sits one container deeper than the list, hence the two steps up.
    ASSERT_EQ(body, dlg->pages->parentWidget()->parentWidget());
    // Deletes only this part of the window. The window and the page builder live on, so the
    // builder can still be asked for its list afterwards.
    delete body;
    EXPECT_EQ(dlg->deskSettings->navigationList(), nullptr);
}

TEST_F(SettingsCentreTest, FirstPageRowIsLevelWithTheFirstNavRow)
{
    BoxSettingsDlg *dlg = showSettingsCenter(nullptr);
    dlg->exec();
    QTest::qWait(20);
    auto *content = dlg->findChild<QWidget *>(QStringLiteral("settingsContent"));
    ASSERT_NE(content, nullptr);
    const QMargins m = content->layout()->contentsMargins();
    EXPECT_EQ(m.left(), 12);
    EXPECT_EQ(m.right(), 22);
    const QRect first = dlg->navList->visualItemRect(dlg->navList->item(0));
    // The row's rectangle is in viewport coordinates, the content's place in those of the window.
    // Both are brought to the window before they are subtracted.
    const int target = dlg->navList->viewport()->mapTo(dlg, first.topLeft()).y();
    // The margin makes up the difference in height, less 16. With the row at 70 and the content at
    // 44 it is 70 - 44 - 16 = 10; a row at 50 would give -10, which becomes 0.
    EXPECT_EQ(m.top(), std::max(0, target - content->mapTo(dlg, QPoint(0, 0)).y() - 16));
}

TEST_F(SettingsCentreTest, DragStartsOnlyFromALeftPressOnTheTitleBand)
{
    BoxSettingsDlg *dlg = showSettingsCenter(nullptr);
    dlg->exec();
    QTest::qWait(20);
    const QPoint start = dlg->pos();
    // The band is found as the parent of the first label in the window, so a label placed ahead of
    // the title would lead to another widget.
    QWidget *band = dlg->findChild<QLabel *>()->parentWidget();
    ASSERT_NE(band, nullptr);

    // A right press on the band and a left press in the page move nothing.
    QTest::mousePress(band, Qt::RightButton, Qt::NoModifier, QPoint(200, 10));
    QTest::mouseMove(band, QPoint(260, 40));
    QTest::mouseRelease(band, Qt::RightButton, Qt::NoModifier, QPoint(260, 40));
    EXPECT_EQ(dlg->pos(), start);
    QTest::mousePress(dlg->pages, Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
    // Built by hand because QTest::mouseMove() has no argument for held buttons. The move has to
    // look like a real drag with the left button down, or it would prove nothing.
    QMouseEvent moveInPage(QEvent::MouseMove, QPointF(90, 90), dlg->pages->mapToGlobal(QPoint(90, 90)),
                           Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(dlg->pages, &moveInPage);
    QTest::mouseRelease(dlg->pages, Qt::LeftButton, Qt::NoModifier, QPoint(90, 90));
    EXPECT_EQ(dlg->pos(), start);

    // A left press on the band drags the window with the cursor.
    const QPoint press = band->mapToGlobal(QPoint(200, 10));
    // All global points are counted from this press and not mapped again, because the band moves
    // along with the window during the drag.
    QMouseEvent down(QEvent::MouseButtonPress, QPointF(200, 10), press, Qt::LeftButton, Qt::LeftButton,
                     Qt::NoModifier);
    EXPECT_TRUE(QApplication::sendEvent(band, &down));
    QMouseEvent drag(QEvent::MouseMove, QPointF(260, 40), press + QPoint(60, 30), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(band, &drag);
    QMouseEvent up(QEvent::MouseButtonRelease, QPointF(260, 40), press + QPoint(60, 30), Qt::LeftButton,
                   Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(band, &up);
    // The cursor went 60 right and 30 down from the press, and the window has to have moved by the
    // same.
    EXPECT_EQ(dlg->frameGeometry().topLeft(), start + QPoint(60, 30));
    // After the release further moves do nothing.
    QMouseEvent after(QEvent::MouseMove, QPointF(300, 40), press + QPoint(100, 30), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
    // This point is 100 right of the press. If the drag were still on, the window would go 40
    // further.
    QApplication::sendEvent(band, &after);
    EXPECT_EQ(dlg->frameGeometry().topLeft(), start + QPoint(60, 30));
}

// Each move to a monitor of another scale restarts a timer, and only when it runs out is the
// window replaced by one of the new scale. Row and visibility have to carry over.
TEST_F(SettingsCentreTest, MoveToAMonitorOfAnotherScaleReopensOnceOnTheSameRow)
{
    // Set before the window is made, so that it opens at the scale of the first monitor.
    useMonitors({settingsMonitorA(), settingsMonitorB()});
    BoxSettingsDlg *dlg = showSettingsCenter(nullptr);
    ASSERT_DOUBLE_EQ(dlg->scale, 1.0);
    dlg->exec();
    dlg->navList->setCurrentRow(2);

    // Moving within the first monitor changes nothing.
    dlg->move(300, 100);
    // Longer than the 350 ms wait, so a rebuild started by mistake would have happened by now.
    QTest::qWait(500);
    EXPECT_EQ(currentSettingsCenter(), dlg);

    // Across to the 150 % monitor: rebuilt once, 350 ms after the last move.
    QPointer<BoxSettingsDlg> old(dlg);
    // The new window is placed by the cursor, so it has to be on the second monitor before the
    // move.
    QCursor::setPos(2600, 400);
    dlg->move(2000, 100);
    QTest::qWait(30);
    QElapsedTimer sinceLastMove; // started before the move: never shorter than the dialog's own wait
    sinceLastMove.start();
    dlg->move(2100, 100); // restarts the timer
    ASSERT_TRUE(QTest::qWaitFor([&] { return currentSettingsCenter() != dlg; }, 60000));
    // Shows that the second move restarted the wait. Counted from the first move, the 350 ms would
    // end about 320 ms after the second, below the limit; the 10 ms between 340 and 350 leave room
    // for timer slack.
    EXPECT_GE(sinceLastMove.elapsed(), 340);
    BoxSettingsDlg *next = currentSettingsCenter();
    EXPECT_DOUBLE_EQ(next->scale, 1.5);
    EXPECT_EQ(next->navList->currentRow(), 2);
    EXPECT_TRUE(next->isVisible());
    EXPECT_EQ(next->size(), QSize(1200, 900));
    // Centred on the cursor sideways and 30 above it: 2600 - 600 = 2000 and 400 - 30 = 370.
    EXPECT_EQ(next->x(), 2600 - next->width() / 2);
    EXPECT_EQ(next->y(), 400 - 30);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(old.isNull());
    // The new window stays: it sits on a monitor of its own scale.
    QTest::qWait(600);
    // 600 ms is again more than the wait, so placing the new window must not have set off another
    // rebuild.
    EXPECT_EQ(currentSettingsCenter(), next);
}

TEST_F(SettingsCentreTest, DesktopLayerOpensTheSettingsCentreOnAPage)
{
    // The three parts are installed before the host window is created, because it has to come with
    // a desktop window that can open the settings.
    installSettingsCenter();
    installDesktopHost();
    installDesktopHub();
    std::unique_ptr<IHostWindow> host(createHostWindow());
    ASSERT_NE(host, nullptr);
    ASSERT_NE(host->desktopWindow(), nullptr);
    // Page numbers of the desktop layer aren't rows of the list: 1 leads to the screen saver in
    // row 3, 4 to the wallpaper in row 4, 5 to the appearance in row 1, and both 0 and 7 to the
    // general page.
    const struct {
        int page;
        int row;
    } cases[] = {{1, 3}, {4, 4}, {5, 1}, {0, 0}, {7, 0}};
    for (const auto &c : cases) {
        host->desktopWindow()->OpenSettingsPage(c.page);
        // Asked for again in each round, since opening a page may have replaced the window.
        BoxSettingsDlg *dlg = currentSettingsCenter();
        ASSERT_NE(dlg, nullptr);
        EXPECT_TRUE(dlg->isVisible());
        EXPECT_EQ(dlg->navList->currentRow(), c.row) << c.page;
    }
    // With no settings centre installed, opening a page has to give null.
    setSettingsCenter(nullptr);
    EXPECT_EQ(openSettingsPage(1), nullptr);
}

TEST_F(SettingsCentreTest, CardIsPaintedAtEachScale)
{
    for (const double dpi : {96.0, 144.0}) {
        BoxSettingsDlg *dlg = openAtDpi(dpi);
        const double s = dlg->scale;
        // Keeps the dot out of the file name: 1.5 becomes "1_50".
        const QString tag = QString::number(s, 'f', 2).replace(QLatin1Char('.'), QLatin1Char('_'));
        saveTestShotOfPage(dlg, 2, QStringLiteral("settings-centre-%1-hotkeys").arg(tag));
        // The general page comes second on purpose, because the grab below takes the page that is
        // showing.
        saveTestShotOfPage(dlg, 0, QStringLiteral("settings-centre-%1-general").arg(tag));
        const QImage shot = dlg->grab().toImage();
        // The card stands 8 units inside the window, which is 8 pixels at scale 1 and 12 at 1.5.
        const int margin = qRound(8 * s);
        const QRect card = dlg->rect().adjusted(margin, margin, -margin, -margin);
        // Outside the card only the faint shadow; the band and the nav column
        // are grey, the page area lighter, separated by a line.
        EXPECT_LT(shot.pixelColor(1, dlg->height() / 2).alpha(), 40);
        EXPECT_EQ(shot.pixelColor(card.right() - qRound(120 * s), card.top() + 4), QColor(0xE9, 0xEB, 0xEF)) << s;
        EXPECT_EQ(shot.pixelColor(card.left() + 10, card.bottom() - 10), QColor(0xE9, 0xEB, 0xEF)) << s;
        EXPECT_EQ(shot.pixelColor(card.right() - 10, card.bottom() - 30), QColor(0xF2, 0xF3, 0xF5)) << s;
        const QColor line = shot.pixelColor(card.left() + dlg->navList->width(), card.bottom() - 30);
        // The line only has to be darker than the grey beside it, 0xE9 in the red channel; its
        // exact colour is left open.
        EXPECT_LT(line.red(), 0xE9) << s;
    }
}

TEST_F(SettingsCentreTest, LanguageSwitchRetitlesRowsAndPages)
{
    BoxSettingsDlg *dlg = showSettingsCenter(nullptr);
    // The translation has to be in place before the signal, because the window fetches its texts
    // anew when the signal arrives.
    ASSERT_TRUE(switchToEnglish());
    emit dataConfig()->envChangeLanguage(LAN_ENGLISH);
    QApplication::processEvents();
    EXPECT_EQ(settingsNavTitles(dlg),
              (QStringList{QStringLiteral("General"), QStringLiteral("Appearance"), QStringLiteral("Shortcuts"),
                           QStringLiteral("Screen saver"), QStringLiteral("Wallpaper"), QStringLiteral("File types"),
                           QStringLiteral("System"), QStringLiteral("About")}));
    // Group titles, labels, buttons and combo entries are looked at besides the rows, since each
    // kind of text has to be set again on the same window.
    EXPECT_EQ(dlg->hotkeyGroup->title(), QStringLiteral("Global Shortcuts"));
    EXPECT_EQ(dlg->hotkeyLabels.at(0)->text(), QStringLiteral("Tidy Desktop"));
    EXPECT_EQ(dlg->hotkeyLabels.at(6)->text(), QStringLiteral("System cleanup"));
    EXPECT_EQ(dlg->hotkeyClearButtons.at(3)->text(), QStringLiteral("Clear"));
    EXPECT_EQ(dlg->deskSettings->saverGroup->title(), QStringLiteral("Screen saver"));
    EXPECT_EQ(dlg->deskSettings->saverStoreGroup->title(), QStringLiteral("Online screen savers"));
    EXPECT_EQ(dlg->deskSettings->languageCombo->itemText(0), QStringLiteral("Follow system"));
    EXPECT_EQ(dlg->deskSettings->configGroup->title(), QStringLiteral("Configuration"));
    saveTestShotOfPage(dlg, 2, QStringLiteral("settings-centre-english"));
}

} // namespace
