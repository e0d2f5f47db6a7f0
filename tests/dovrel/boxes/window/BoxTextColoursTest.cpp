// A box's texts (title, tab names, the current tab, the hint over an empty
// tab) as painted on the desktop, for every box colour of the appearance page.
#include "BoxWindowFixture.h"
#include "dovrel/boxes/TextInk.h"

#include "dovrel/boxes/chrome/BoxTextPalette.h"
#include "dovrel/boxes/chrome/DVBoxTabBar.h"
#include "dovrel/boxes/chrome/DVBoxTabWidget.h"
#include "dovrel/boxes/chrome/DVGridTitleBar.h"
#include "dovrel/boxes/list/BoxGridItem.h"
#include "dovrel/boxes/list/DeskBoxList.h"
#include "dovrel/core/data/DataConfig.h"
#include "dovrel/core/theme/BoxPalettes.h"
#include "support/QtWait.h"

#include <QLabel>
#include <QLineEdit>

#include <QPushButton>

#include <gtest/gtest.h>

namespace {

// Puts boxes over a desktop of one known colour and measures contrast in a picture of the result.
// A uniform desktop means that a single sampled pixel can stand for the whole ground around a
// text.
class BoxTextColoursTest : public BoxWindowTest {
protected:
    // The desktop under the boxes: one colour, also what the hub answers as wallpaper.
    void useDesk(const QColor &colour)
    {
        QPalette pal = hub()->palette();
        pal.setBrush(QPalette::Window, colour);
        hub()->setPalette(pal);
        // The colour is captured by value because the function is kept in the recording and called
        // after useDesk has returned.
        recording().wallpaperSource = [colour](const QRect &rect) {
            QPixmap pixmap(rect.size());
            pixmap.fill(colour);
            return pixmap;
        };
    }
    // A new wallpaper of one colour arrives, as the host announces it: a new
    // generation and a repaint of the desktop with the boxes on it.
    void wallpaperArrives(const QColor &colour)
    {
        // The new colour is in place before the generation goes up and the repaint is asked for,
        // so whatever reacts to the new generation reads the new wallpaper and not the old one.
        useDesk(colour);
        ++recording().generation;
        hub()->update();
    }
    // The title, the current tab's name and the "+" as painted keep their
    // contrast over the box beside them.
    void expectReadableTitleTabAndAdd(DVBoxWindow *box, const std::string &where)
    {
        // Lets pending layout and repaint work finish, so that the positions and the picture below
        // belong together.
        QCoreApplication::processEvents();
        // The hub is grabbed, not the box, so a translucent box is seen blended with the desktop
        // under it. The picture starts at the box's corner, which is why the areas below are
        // mapped to box coordinates.
        const QImage shot = hub()->grab(box->geometry()).toImage();
        DVBoxTabWidget *tabs = box->tabWidget();
        const BoxTextPalette &palette = tabs->textPalette();

        const QLabel *title = box->titleBar()->titleLabel();
        const QRect titleArea(title->mapTo(box, QPoint(0, 0)), title->size());
        // Taken just inside the label's corner, away from the letters, to get the ground rather
        // than ink.
        const QColor titleGround = shot.pixelColor(titleArea.left() + 2, titleArea.top() + 2);
        EXPECT_GE(contrastRatio(palette.title, titleGround), kBoxTextContrast) << "title, " << where;
        // The palette's colour must meet the full limit, while the painted text gets a tenth of
        // slack, since smoothed thin strokes may not reach their full colour. A limit of 4.5 would
        // become 4.05 here.
        EXPECT_GE(contrastRatio(mostDistinctInk(shot, titleArea, titleGround), titleGround), kBoxTextContrast * 0.9)
            << "title as painted, " << where;

        const DVBoxTabBar *bar = tabs->boxTabBar();
        const int current = tabs->currentIndex();
        // tabRect is in the tab bar's coordinates, so its corner is moved into the box's before
        // the picture is read.
        const QRect r(bar->mapTo(box, bar->tabRect(current).topLeft()), bar->tabRect(current).size());
        const QColor tabGround = shot.pixelColor(r.left() + 4, r.bottom() - 3);
        EXPECT_GE(contrastRatio(palette.activeText, tabGround), kBoxTextContrast) << "current tab, " << where;

        const QPushButton *add = tabs->addButton();
        const QRect addArea(add->mapTo(box, QPoint(0, 0)), add->size());
        const QColor addGround = shot.pixelColor(addArea.left() + 1, addArea.top() + 1);
        EXPECT_GE(contrastRatio(mostDistinctInk(shot, addArea, addGround), addGround), 3.0) << "add button, " << where;
    }
};

// Goes through every background colour on three desktops and builds a fresh box for each pair.
// Each text is judged by its palette colour against the ground found in the picture, and tab
// names, along with the add button, also by the ink actually painted.
TEST_F(BoxTextColoursTest, TitleTabsAndHintStayReadableOnEveryBoxColour)
{
    // With opaque boxes the desktop should not matter; at 65 the same box colour is tried over a
    // light and a dark desktop, which pull the blended ground in opposite directions.
    const struct {
        QColor desk;
        int trans;
        const char *why;
    } rows[] = {
        {QColor(16, 16, 20), 0, "opaque boxes"},
        {QColor(245, 245, 245), 65, "the default transparency over a white wallpaper"},
        {QColor(40, 70, 110), 65, "the default transparency over a dark blue wallpaper"},
    };
    CDataConfig *config = dataConfig();
    for (const auto &row : rows) {
        useDesk(row.desk);
        config->setValue(QStringLiteral("box/color-trans"), row.trans);
        for (int index = 0; index < backgroundPalette().size(); ++index) {
            const std::string where = backgroundPalette().at(index).name().toStdString() + ", " + row.why;
            // Index and transparency are set before the box is made, so that it is built with
            // them.
            config->setValue(QStringLiteral("box/color-index"), index);
            DVBoxWindow *box = makeBox(nullptr, QRect(200, 200, 700, 400));
            DVBoxTabWidget *tabs = box->tabWidget();
            tabs->setTabText(0, QStringLiteral("Documents"));
            // A second tab gives one current and one other tab to measure. It becomes the current
            // one and holds no files, so the hint is visible.
            box->addNewTab();
            tabs->setTabText(1, QStringLiteral("Pictures"));
            tabs->setCurrentIndex(1);
            box->titleBar()->setTitle(QStringLiteral("Work"));
            QCoreApplication::processEvents();
            const QImage shot = hub()->grab(box->geometry()).toImage();
            const BoxTextPalette &palette = tabs->textPalette();

            const DVBoxTabBar *bar = tabs->boxTabBar();
            for (int i = 0; i < 2; ++i) {
                const QRect r(bar->mapTo(box, bar->tabRect(i).topLeft()), bar->tabRect(i).size());
                // The tab's own fill, left of the centred name.
                const QColor ground = shot.pixelColor(r.left() + 4, r.bottom() - 3);
                // The two kinds of tab have different text colours, and each is held against the
                // fill of its own tab.
                const QColor wanted = i == tabs->currentIndex() ? palette.activeText : palette.text;
                EXPECT_GE(contrastRatio(wanted, ground), kBoxTextContrast) << "tab " << i << ", " << where;
                // Trims the edges so that a border or a neighbour isn't taken for the ink of the
                // name: a tab of 100 by 30 is searched over 86 by 22.
                const QColor ink = mostDistinctInk(shot, r.adjusted(6, 4, -8, -4), ground);
                EXPECT_GE(contrastRatio(ink, ground), kBoxTextContrast * 0.9) << "tab " << i << " as painted, " << where;
            }

            const QLabel *hint = static_cast<DeskBoxList *>(tabs->currentWidget())->hintLabel();
            ASSERT_TRUE(hint->isVisible()) << where;
            const QRect hintArea(hint->mapTo(box, QPoint(0, 0)), hint->size());
            const QColor under = shot.pixelColor(hintArea.left() + 3, hintArea.bottom() - 3);
            // The hint's colour may be translucent, so it is first blended with the pixel under
            // it. Comparing the raw colour would overstate the contrast the user sees.
            EXPECT_GE(contrastRatio(compositeOver(palette.hint, under), under), kBoxTextContrast) << "hint, " << where;

            const QLabel *title = box->titleBar()->titleLabel();
            const QRect titleArea(title->mapTo(box, QPoint(0, 0)), title->size());
            const QColor titleGround = shot.pixelColor(titleArea.left() + 2, titleArea.top() + 2);
            EXPECT_GE(contrastRatio(palette.title, titleGround), kBoxTextContrast) << "title, " << where;

            // The search field's placeholder, on the field's own faint fill.
            const QLineEdit *search = box->titleBar()->searchField();
            ASSERT_TRUE(search->isVisible()) << where;
            const QRect field(search->mapTo(box, QPoint(0, 0)), search->size());
            // Near the right end of the field, beyond the placeholder, which starts at the left.
            const QColor fieldGround = shot.pixelColor(field.right() - 6, field.center().y());
            const QColor placeholder = search->palette().color(QPalette::PlaceholderText);
            EXPECT_GE(contrastRatio(compositeOver(placeholder, fieldGround), fieldGround), kBoxTextContrast)
                << "search placeholder, " << where;

            // The "+" that adds a tab: a picture, held to WCAG's 3:1 for
            // controls over the box beside it.
            const QPushButton *add = tabs->addButton();
            const QRect addArea(add->mapTo(box, QPoint(0, 0)), add->size());
            const QColor addGround = shot.pixelColor(addArea.left() + 1, addArea.top() + 1);
            EXPECT_GE(contrastRatio(mostDistinctInk(shot, addArea, addGround), addGround), 3.0) << "add button, " << where;

            if (index == 3) { // the yellow swatch
                saveBoxShot(box, QStringLiteral("box-text-yellow-%1").arg(row.trans));
            }
            // All boxes here use the same place, so the old one has to go before the next is
            // grabbed.
            delete box;
        }
    }
}

// Keeps one box alive through several wallpapers, where the other tests build a new box for each
// colour. It shows that text colours are worked out again and not only chosen at construction.
TEST_F(BoxTextColoursTest, TheDefaultBoxTakesItsTextColoursAgainWhenTheWallpaperArrivesAndChanges)
{
    // Before the wallpaper is drawn the real desktop shows the host's plain
    // light grey; the default box (black, 65 % transparent) is built then.
    dataConfig()->setValue(QStringLiteral("box/color-index"), 0);
    dataConfig()->setValue(QStringLiteral("box/color-trans"), 65);
    // Only the palette is changed here. useDesk would also supply a wallpaper of that colour, and
    // the test needs a box built before one has arrived.
    QPalette pal = hub()->palette();
    pal.setBrush(QPalette::Window, QColor(239, 239, 239));
    hub()->setPalette(pal);
    DVBoxWindow *box = makeBox(nullptr, QRect(200, 200, 700, 400));
    box->titleBar()->setTitle(QStringLiteral("新建格子 1 · 共 0 项"));
    DVBoxTabWidget *tabs = box->tabWidget();
    EXPECT_FALSE(tabs->textPalette().darkText) << "judged on the bare dark desktop, not on the host's light fill";
    EXPECT_EQ(tabs->textPalette().title, QColor(255, 255, 255));

    // The first row expects the light text the box already has; the other two each need a switch,
    // to dark text and back again.
    const struct {
        QColor wallpaper;
        bool darkText;
        const char *why;
    } rows[] = {
        {QColor(30, 40, 60), false, "a dark wallpaper arrives"},
        {QColor(250, 250, 250), true, "the wallpaper turns white"},
        {QColor(20, 24, 30), false, "and dark again"},
    };
    for (const auto &row : rows) {
        wallpaperArrives(row.wallpaper);
        // The colours need not have changed by the time wallpaperArrives returns, so the flag is
        // polled while events run. The picture is judged only after that.
        EXPECT_TRUE(dvtest::waitWithEvents([&] { return tabs->textPalette().darkText == row.darkText; }, 60000)) << row.why;
        expectReadableTitleTabAndAdd(box, row.why);
        // mid(1) drops the leading # of the colour name, so the first row's file name ends in
        // 1e283c.
        saveBoxShot(box, QStringLiteral("box-text-after-wallpaper-%1").arg(row.wallpaper.name().mid(1)));
    }
    delete box;
}

// Checks that the item name and the title bar's pictures use the same colour as the title, first
// through the reported values and then pixel by pixel.
TEST_F(BoxTextColoursTest, ItemNamesAndTitleBarPicturesTakeTheBoxTextColour)
{
    // The last two rows differ only in the desktop, so it alone decides between dark and light
    // text there. The first row is opaque and needs dark text although its desktop is dark.
    const struct {
        int colourIndex;
        int trans;
        QColor desk;
        bool dark;
        const char *why;
    } rows[] = {
        {3, 0, QColor(40, 70, 110), true, "an opaque yellow box"},
        {9, 20, QColor(245, 245, 245), true, "a lavender box over a white wallpaper"},
        {0, 65, QColor(245, 245, 245), true, "the default box over a white wallpaper"},
        {0, 65, QColor(40, 70, 110), false, "the default box over a dark blue wallpaper"},
    };
    CDataConfig *config = dataConfig();
    for (const auto &row : rows) {
        useDesk(row.desk);
        config->setValue(QStringLiteral("box/color-trans"), row.trans);
        config->setValue(QStringLiteral("box/color-index"), row.colourIndex);
        JSGridWindowNode record;
        record.tabs.push_back(tabOf(QStringLiteral("Files"), {QStringLiteral("quarterly report.txt")}));
        DVBoxWindow *box = makeBox(&record, QRect(200, 200, 700, 400));
        const std::string where = row.why;
        const BoxTextPalette &palette = box->tabWidget()->textPalette();
        EXPECT_EQ(palette.darkText, row.dark) << where;

        auto *list = static_cast<DeskBoxList *>(box->tabWidget()->currentWidget());
        // The cast itself checks nothing, so this only catches a box without a current tab.
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->itemTextColour(), palette.title) << where;
        ASSERT_EQ(list->count(), 1) << where;
        QCoreApplication::processEvents();
        const QImage shot = hub()->grab(box->geometry()).toImage();
        const BoxGridItem *record0 = list->recordOf(list->item(0));
        ASSERT_NE(record0, nullptr);
        const QRect cell = list->visualItemRect(list->item(0));
        // labelRect is relative to the item's cell. It is moved by the cell's corner into the
        // viewport and then mapped to the box: a cell at (10, 10) with a label at (4, 60) puts the
        // label at (14, 70) in the viewport.
        const QRect label = record0->labelRect.translated(cell.topLeft());
        const QRect area(list->viewport()->mapTo(box, label.topLeft()), label.size());
        // The bare box far from the item.
        const QPoint bare = list->viewport()->mapTo(box, list->viewport()->rect().bottomRight() - QPoint(12, 12));
        const QColor ground = shot.pixelColor(bare);
        const QColor ink = mostDistinctInk(shot, area, ground);
        EXPECT_GE(contrastRatio(ink, ground), kBoxTextContrast) << "item name, " << where;
        // The name is drawn in the box's text colour, not white over a dark smudge.
        EXPECT_LT(contrastRatio(ink, palette.title), 1.6)
            << "item name ink " << ink.name().toStdString() << " for " << palette.title.name().toStdString() << ", "
            << where;
        // A dark name carries no light ink at all; a light one stands out lighter than the box.
        int lighterInk = 0;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                // The ratio tells how far apart two colours are but not which is lighter, so the
                // luminance test picks the side. The 1.1 keeps tiny differences from counting. The
                // whole && expression is the condition of the ?:, so a pixel adds 1 or 0.
                lighterInk += relativeLuminance(c) > relativeLuminance(ground) && contrastRatio(c, ground) > 1.1 ? 1 : 0;
            }
        }
        if (row.dark) {
            EXPECT_EQ(lighterInk, 0) << "item name, " << where;
        } else {
            // More than 20 pixels are asked for, so a few stray ones don't pass for a name.
            EXPECT_GT(lighterInk, 20) << "item name, " << where;
        }

        // The title bar's pictures are the title's colour.
        for (QPushButton *button : {box->titleBar()->lockButton(), box->titleBar()->menuButton(),
                                    box->titleBar()->foldButton(), box->titleBar()->nextTabButton()}) {
            const QImage picture = button->icon().pixmap(button->iconSize()).toImage();
            ASSERT_FALSE(picture.isNull()) << where;
            int inked = 0;
            int otherColour = 0;
            for (int y = 0; y < picture.height(); ++y) {
                for (int x = 0; x < picture.width(); ++x) {
                    const QColor c = picture.pixelColor(x, y);
                    // Half transparent edge pixels are skipped, because their stored colour can be
                    // off by rounding. Fully opaque ones must match exactly.
                    if (c.alpha() == 255) {
                        ++inked;
                        otherColour += c.rgb() != palette.title.rgb() ? 1 : 0;
                    }
                }
            }
            // Without this a picture with no opaque pixel would pass the colour check below for
            // want of anything to compare.
            EXPECT_GT(inked, 0) << button->toolTip().toStdString() << ", " << where;
            EXPECT_EQ(otherColour, 0) << button->toolTip().toStdString() << ", " << where;
        }
        saveBoxShot(box, QStringLiteral("box-item-names-%1-%2-%3")
                             .arg(row.colourIndex)
                             .arg(row.trans)
                             .arg(row.desk.name().mid(1)));
        delete box;
    }
}

} // namespace
