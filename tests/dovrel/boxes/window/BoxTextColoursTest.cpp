// A box's texts (title, tab names, the current tab, the hint over an empty
// tab) as painted on the desktop, for every box colour of the appearance page.
#include "BoxWindowFixture.h"

#include "dovrel/boxes/chrome/BoxTextPalette.h"
#include "dovrel/boxes/chrome/DVBoxTabBar.h"
#include "dovrel/boxes/chrome/DVBoxTabWidget.h"
#include "dovrel/boxes/chrome/DVGridTitleBar.h"
#include "dovrel/core/data/DataConfig.h"
#include "dovrel/core/theme/BoxPalettes.h"

#include <QLabel>
#include <QLineEdit>

#include <QPushButton>

#include <gtest/gtest.h>

namespace {

// The colour of the pixel in `area` of `shot` that stands out most from `ground`.
QColor mostDistinct(const QImage &shot, const QRect &area, const QColor &ground)
{
    QColor best = ground;
    double bestRatio = 1.0;
    const QRect inside = area.intersected(shot.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            const double ratio = contrastRatio(c, ground);
            if (ratio > bestRatio) {
                bestRatio = ratio;
                best = c;
            }
        }
    }
    return best;
}

class BoxTextColoursTest : public BoxWindowTest {
protected:
    // The desktop under the boxes: one colour, also what the hub answers as wallpaper.
    void useDesk(const QColor &colour)
    {
        QPalette pal = hub()->palette();
        pal.setBrush(QPalette::Window, colour);
        hub()->setPalette(pal);
        recording().wallpaperSource = [colour](const QRect &rect) {
            QPixmap pixmap(rect.size());
            pixmap.fill(colour);
            return pixmap;
        };
    }
};

TEST_F(BoxTextColoursTest, TitleTabsAndHintStayReadableOnEveryBoxColour)
{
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
            config->setValue(QStringLiteral("box/color-index"), index);
            DVBoxWindow *box = makeBox(nullptr, QRect(200, 200, 700, 400));
            DVBoxTabWidget *tabs = box->tabWidget();
            tabs->setTabText(0, QStringLiteral("Documents"));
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
                const QColor wanted = i == tabs->currentIndex() ? palette.activeText : palette.text;
                EXPECT_GE(contrastRatio(wanted, ground), kBoxTextContrast) << "tab " << i << ", " << where;
                const QColor ink = mostDistinct(shot, r.adjusted(6, 4, -8, -4), ground);
                EXPECT_GE(contrastRatio(ink, ground), kBoxTextContrast * 0.9) << "tab " << i << " as painted, " << where;
            }

            const QLabel *hint = static_cast<DeskBoxList *>(tabs->currentWidget())->hintLabel();
            ASSERT_TRUE(hint->isVisible()) << where;
            const QRect hintArea(hint->mapTo(box, QPoint(0, 0)), hint->size());
            const QColor under = shot.pixelColor(hintArea.left() + 3, hintArea.bottom() - 3);
            EXPECT_GE(contrastRatio(compositeOver(palette.hint, under), under), kBoxTextContrast) << "hint, " << where;

            const QLabel *title = box->titleBar()->titleLabel();
            const QRect titleArea(title->mapTo(box, QPoint(0, 0)), title->size());
            const QColor titleGround = shot.pixelColor(titleArea.left() + 2, titleArea.top() + 2);
            EXPECT_GE(contrastRatio(palette.title, titleGround), kBoxTextContrast) << "title, " << where;

            // The search field's placeholder, on the field's own faint fill.
            const QLineEdit *search = box->titleBar()->searchField();
            ASSERT_TRUE(search->isVisible()) << where;
            const QRect field(search->mapTo(box, QPoint(0, 0)), search->size());
            const QColor fieldGround = shot.pixelColor(field.right() - 6, field.center().y());
            const QColor placeholder = search->palette().color(QPalette::PlaceholderText);
            EXPECT_GE(contrastRatio(compositeOver(placeholder, fieldGround), fieldGround), kBoxTextContrast)
                << "search placeholder, " << where;

            // The "+" that adds a tab: a picture, held to WCAG's 3:1 for
            // controls over the box beside it.
            const QPushButton *add = tabs->addButton();
            const QRect addArea(add->mapTo(box, QPoint(0, 0)), add->size());
            const QColor addGround = shot.pixelColor(addArea.left() + 1, addArea.top() + 1);
            EXPECT_GE(contrastRatio(mostDistinct(shot, addArea, addGround), addGround), 3.0) << "add button, " << where;

            if (index == 3) { // the yellow swatch
                saveBoxShot(box, QStringLiteral("box-text-yellow-%1").arg(row.trans));
            }
            delete box;
        }
    }
}

} // namespace
