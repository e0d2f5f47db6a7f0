/*
 * Checks the wheel guard, the self-closing notice, the colour button and the icon font helpers,
 * mostly on real widgets whose state or pixels are read back. Wheel and hover events are made by
 * hand and sent or passed to the filter directly, so no pointer is needed. The icon functions that
 * take a family name are tested with fixed names and give the same answer on any machine. Those
 * that look up the installed font are checked according to what is found, and the test of the
 * packaged font is skipped where that font is not the one chosen.
 */
#include "dovrel/core/ui/ColorBtn.h"
#include "dovrel/core/ui/DlgAutoClose2.h"
#include "dovrel/core/ui/IconFont.h"
#include "dovrel/core/ui/WheelGuard.h"
#include "SettingsDlgStub.h"
#include "support/QtTestPaths.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Angles are in eighths of a degree, so 120 is one notch of a common wheel; negative values scroll
// down.
QWheelEvent wheel(int angleY, int pixelY = 0)
{
    return QWheelEvent(QPointF(5, 5), QPointF(5, 5), QPoint(0, pixelY), QPoint(0, angleY), Qt::NoButton,
                       Qt::NoModifier, Qt::NoScrollPhase, false);
}

// Borrowed pointers: the window given to fillWithScrollPage() owns both widgets through its
// children.
struct Page {
    QScrollArea *area = nullptr;
    QComboBox *combo = nullptr;
};

// Builds a page far taller than its window, 2000 against 200 pixels, so that the scroll bar has a
// range to move in.
Page fillWithScrollPage(QWidget *window)
{
    Page page;
    auto *layout = new QVBoxLayout(window);
    page.area = new QScrollArea(window);
    layout->addWidget(page.area);
    auto *inner = new QWidget;
    inner->setMinimumSize(200, 2000);
    page.combo = new QComboBox(inner);
    page.combo->addItems({"a", "b", "c"});
    // The middle entry is chosen so that a wheel step in either direction would show as a changed
    // index.
    page.combo->setCurrentIndex(1);
    page.area->setWidget(inner);
    window->resize(300, 200);
    window->show();
    return page;
}

} // namespace

TEST(WheelGuardTest, ScrollsTheSettingsPageInsteadOfTheComboBox)
{
    WheelGuard guard;
    // Installed on the application, the filter sees events for all widgets, so it has to tell by
    // itself which ones to take.
    qApp->installEventFilter(&guard);
    BoxSettingsDlg settings;
    const Page page = fillWithScrollPage(&settings);
    QScrollBar *bar = page.area->verticalScrollBar();
    // Without a range the bar would stay at 0 whatever the guard did.
    ASSERT_GT(bar->maximum(), 0);

    QWheelEvent down = wheel(-120);
    QApplication::sendEvent(page.combo, &down);
    EXPECT_EQ(page.combo->currentIndex(), 1);
    // One notch moves 15 pixels for each wheel line, with at least one line: a setting of 3 lines
    // gives 45.
    EXPECT_EQ(bar->value(), std::max(1, QApplication::wheelScrollLines()) * 15);

    // A high-resolution half notch is swallowed without scrolling.
    const int before = bar->value();
    QWheelEvent half = wheel(-60);
    // Calling the filter directly shows its answer: true means the event is eaten and the combo
    // box will not get it.
    EXPECT_TRUE(guard.eventFilter(page.combo, &half));
    EXPECT_EQ(bar->value(), before);
    // Pixel deltas scroll by themselves when there is no angle.
    QWheelEvent pixels = wheel(0, -7);
    EXPECT_TRUE(guard.eventFilter(page.combo, &pixels));
    EXPECT_EQ(bar->value(), before + 7);
    // The page's own scroll bar is not intercepted.
    EXPECT_FALSE(guard.eventFilter(bar, &down));

    // Anywhere else the combo box takes the wheel as usual.
    QWidget other;
    // The same page in a plain QWidget: just the window around it differs, and here the guard must
    // let the event through.
    const Page plain = fillWithScrollPage(&other);
    QWheelEvent again = wheel(-120);
    QApplication::sendEvent(plain.combo, &again);
    EXPECT_NE(plain.combo->currentIndex(), 1);
    qApp->removeEventFilter(&guard);
}

TEST(DlgAutoClose2Test, ShowsAndFreesItselfAfterTwoSeconds)
{
    // Started before the notice is made, so the measured time cannot come out shorter than the
    // notice's life.
    QElapsedTimer clock;
    clock.start();
    qint64 freedAfterMs = -1;
    // The notice deletes itself, so the test never does. The QPointer turns null at that moment
    // and can be tested without touching freed memory.
    QPointer<DlgAutoClose2> notice = new DlgAutoClose2;
    QObject::connect(notice.data(), &QObject::destroyed, [&] { freedAfterMs = clock.elapsed(); });
    EXPECT_TRUE(notice->isVisible());
    EXPECT_TRUE(notice->testAttribute(Qt::WA_DeleteOnClose));
    EXPECT_EQ(notice->size(), QSize(300, 40)); // scale 1 on the offscreen screen
    notice->show(); // has no further effect
    // Keeps the event loop running while it waits; without that, neither a timer nor a deferred
    // deletion would be handled.
    QTRY_VERIFY_WITH_TIMEOUT(notice.isNull(), 60000);
    // Timed from construction: never before the two seconds are up (a busy
    // machine may only make it later).
    EXPECT_GE(freedAfterMs, 1900);
}

// Placed beside the field it is about: below it, or above it where the
// screen ends below, kept on the screen sideways; never over the field.
TEST(DlgAutoClose2Test, StandsBesideItsFieldNeverOverIt)
{
    const QRect room(0, 0, 1280, 800);
    struct Case {
        QRect field;
        QPoint expected;
    } cases[] = {
        {QRect(100, 200, 220, 26), QPoint(100, 230)},  // below, left edges together
        {QRect(100, 760, 220, 26), QPoint(100, 716)},  // no room below: above
        {QRect(1150, 200, 120, 26), QPoint(980, 230)}, // kept on the screen at the right
        {QRect(-40, 200, 120, 26), QPoint(0, 230)},    // and at the left
    };
    for (const Case &c : cases) {
        // With a gap of 4, the first notice goes to y = 200 + 26 + 4 = 230. In the second case it
        // would start at 790 and end at 830, past 800, so it goes above, at 760 - 4 - 40 = 716. At
        // the right, x is limited to 1280 - 300 = 980.
        const QPoint at = noticePlaceBeside(c.field, QSize(300, 40), room, 4);
        EXPECT_EQ(at, c.expected) << c.field.x() << "," << c.field.y();
        EXPECT_FALSE(QRect(at, QSize(300, 40)).intersects(c.field));
    }

    // A real field in a real window.
    QWidget window;
    window.setGeometry(200, 150, 500, 300);
    auto *field = new QComboBox(&window);
    field->setGeometry(40, 120, 260, 26);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QPointer<DlgAutoClose2> notice = new DlgAutoClose2(QStringLiteral("请按带 Ctrl、Alt 或 Super 的组合键或功能键"), field);
    const QRect shownField(field->mapToGlobal(QPoint(0, 0)), field->size());
    EXPECT_FALSE(notice->frameGeometry().intersects(shownField));
    // QRect::bottom() is the last row inside the rectangle, so adding 5 leaves the same gap of 4
    // rows.
    EXPECT_EQ(notice->pos(), QPoint(shownField.left(), shownField.bottom() + 5));
    notice->close();
}

TEST(ColorBtnTest, DrawsSelectionAndHoverOverTheSwatch)
{
    ColorBtn btn;
    btn.setStyleSheet("background-color: rgb(0,0,255); border: none;");
    btn.resize(40, 40);
    // The same point is sampled again once the button is selected; plain blue here shows that the
    // white found there comes from the check mark.
    const QColor plainMid = btn.grab().toImage().pixelColor(17, 26);
    EXPECT_EQ(plainMid, QColor(0, 0, 255));

    // Setting the field is enough for the test, because grab() paints the button afresh.
    btn.selected = true;
    const QImage selected = btn.grab().toImage();
    EXPECT_GT(selected.pixelColor(17, 26).red(), 200); // the white check mark
    EXPECT_GT(selected.pixelColor(20, 1).green(), 150);  // the white outline

    btn.selected = false;
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(&btn, &enter);
    EXPECT_TRUE(btn.hovered);
    const QColor edge = btn.grab().toImage().pixelColor(20, 1);
    EXPECT_GT(edge.green(), 60); // the green outline over the blue swatch
    // Little red tells the green hover outline from the white one of a selected button, which is
    // bright in all channels.
    EXPECT_LT(edge.red(), 100);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&btn, &leave);
    EXPECT_FALSE(btn.hovered);
}

// QString() as the family stands for having no icon font. Buttons then get a plain character, and
// glyph codes come back as 0.
TEST(IconFontTest, WithoutAnIconFontButtonsFallBackToText)
{
    EXPECT_EQ(chooseIconFontFamily({QStringLiteral("DejaVu Sans"), QStringLiteral("WenQuanYi Micro Hei")}),
              QString());
    EXPECT_EQ(iconButtonTextIn(0, QString()), QStringLiteral("×"));
    EXPECT_EQ(iconButtonTextIn(38, QString()), QStringLiteral("☺"));
    EXPECT_EQ(iconButtonTextIn(40, QString()), QStringLiteral("›"));
    // Id 40 still has a text; 41 and -1 lie outside the table and give an empty string rather than
    // reading past it.
    EXPECT_EQ(iconButtonTextIn(41, QString()), QString());
    EXPECT_EQ(iconButtonTextIn(-1, QString()), QString());
    EXPECT_EQ(iconGlyphCode(3, QString()), 0);
    EXPECT_EQ(iconPickerGlyph(0, QString()), 0);
    // Stops the test here on a null pointer, since the next line dereferences it.
    ASSERT_NE(iconGlyph(23), nullptr);
    EXPECT_EQ(iconGlyph(23)->glyph, 0xE81C);
    EXPECT_TRUE(iconGlyphPixmap(41, 1.0, 16, Qt::black).isNull());
    // These lookups use the fonts of the machine, so the fallback can be checked just where no
    // icon font is installed.
    if (iconFontFamily().isEmpty()) {
        EXPECT_TRUE(iconGlyphPixmap(0, 1.0, 16, Qt::black).isNull());
        EXPECT_EQ(iconFont(1.0, 12).family(), QApplication::font().family());
        EXPECT_EQ(iconButtonText(0), QStringLiteral("×"));
    }
}

TEST(IconFontTest, SystemFontsComeFirstThenThePackagedFont)
{
    // The order of preference decides, not the order in the list: Fluent goes before MDL2, and
    // both before Material. Case is ignored when matching, and the name is returned as installed.
    const struct {
        QStringList installed;
        QString chosen;
    } cases[] = {
        {{"DejaVu Sans", "material icons", "Segoe MDL2 Assets"}, "Segoe MDL2 Assets"},
        {{"Segoe MDL2 Assets", "SEGOE FLUENT ICONS"}, "SEGOE FLUENT ICONS"},
        {{"DejaVu Sans", "Material Icons"}, "Material Icons"},
        {{"Material Icons Outlined"}, ""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(chooseIconFontFamily(c.installed), c.chosen) << c.installed.join(',').toStdString();
    }
    // Each font speaks its own code points; a glyph is one character.
    EXPECT_EQ(iconGlyphCode(0, QStringLiteral("Segoe MDL2 Assets")), 0xE8BB);
    // The same id needs a different code in each family: id 0 is 0xE8BB in Segoe MDL2 Assets and
    // 0xE5CD here. A code used with the wrong font would draw another picture or an empty box.
    EXPECT_EQ(iconGlyphCode(0, QStringLiteral("Material Icons")), 0xE5CD);
    EXPECT_EQ(iconButtonTextIn(23, QStringLiteral("Material Icons")), QString(QChar(0xE889)));
    EXPECT_EQ(iconButtonTextIn(23, QStringLiteral("Segoe Fluent Icons")), QString(QChar(0xE81C)));
    EXPECT_EQ(iconPickerGlyph(0, QStringLiteral("Segoe MDL2 Assets")), 0xE899);
    EXPECT_EQ(iconPickerGlyph(48, QStringLiteral("Material Icons")), 0);
}

// Every id and every picker entry has a real glyph in the packaged font
// (no empty box), and the table as drawn is kept for a look.
TEST(IconFontTest, ThePackagedFontDrawsEveryIcon)
{
    const QString family = QStringLiteral("Material Icons");
    // Also skips when a preferred system font is installed, because that one is then chosen
    // instead.
    if (chooseIconFontFamily(QFontDatabase().families()) != family) {
        GTEST_SKIP() << "the packaged icon font is not installed (scripts/setup installs it)";
    }
    QFont font(family);
    font.setPixelSize(24);
    // A raw font answers for one font alone, while QFont may quietly borrow a missing glyph from
    // another. The family check below makes sure the font itself was not substituted.
    const QRawFont raw = QRawFont::fromFont(font);
    ASSERT_TRUE(raw.isValid());
    ASSERT_EQ(raw.familyName(), family);
    for (int id = 0; id < kIconGlyphCount; ++id) {
        EXPECT_TRUE(raw.supportsCharacter(QChar(iconGlyphCode(id, family)))) << id;
    }
    for (int i = 0; i < kIconPickerCount; ++i) {
        EXPECT_TRUE(raw.supportsCharacter(QChar(iconPickerGlyph(i, family)))) << "picker " << i;
    }

    // Nine cells of 64 give a width of 576. Five rows take 320 pixels for the ids, and another 192
    // below them hold the picker.
    const int cell = 64;
    QImage sheet(cell * 9, cell * 5 + cell * 6 / 2, QImage::Format_ARGB32);
    sheet.fill(QColor(0xF4, 0xF5, 0xF7));
    QPainter p(&sheet);
    p.setRenderHint(QPainter::TextAntialiasing);
    QFont label = QApplication::font();
    label.setPixelSize(11);
    for (int id = 0; id < kIconGlyphCount; ++id) {
        // Id 23, for example, falls in column 5 of row 2, at (320, 128).
        const QRect r((id % 9) * cell, (id / 9) * cell, cell, cell);
        p.drawPixmap(r.x() + 20, r.y() + 8, iconGlyphPixmap(id, 1.0, 24, QColor(0x30, 0x36, 0x40)).pixmap(24, 24));
        p.setFont(label);
        p.setPen(QColor(0x70, 0x76, 0x80));
        p.drawText(r.adjusted(0, 36, 0, 0), Qt::AlignHCenter | Qt::AlignTop,
                   QStringLiteral("%1 %2").arg(id).arg(QString::fromUtf8(iconGlyph(id)->fallback)));
    }
    QFont glyphs(family);
    glyphs.setPixelSize(22);
    p.setFont(glyphs);
    p.setPen(QColor(0x2C, 0x81, 0xFF));
    for (int i = 0; i < kIconPickerCount; ++i) {
        // Sixteen entries of 36 pixels fill the same width of 576. Entry 17 falls in column 1 of
        // row 1, at (40, 364).
        const QRect r((i % 16) * 36 + 4, cell * 5 + 8 + (i / 16) * 36, 32, 32);
        p.drawText(r, Qt::AlignCenter, QString(QChar(iconPickerGlyph(i, family))));
    }
    p.end();
    const QString dir = dvtest::qShotsDir();
    // Saving an image does not create missing directories.
    QDir().mkpath(dir);
    EXPECT_TRUE(sheet.save(dir + QStringLiteral("/icon-font-table.png")));
    EXPECT_FALSE(iconGlyphPixmap(0, 1.0, 16, Qt::black).isNull());
    EXPECT_EQ(iconButtonText(0), QString(QChar(0xE5CD)));
}

TEST(IconFontTest, SizesFollowTheScale)
{
    // A scale of 0 or below counts as 1, so 12 and 10 stay as they are. 1.25 x 12 is 15, and a
    // size of 0 is raised to 1 pixel.
    const struct {
        double scale;
        int px;
        int expect;
    } cases[] = {{0, 12, 12}, {1.25, 12, 15}, {2, 0, 1}, {-1, 10, 10}};
    for (const auto &c : cases) {
        EXPECT_EQ(iconFont(c.scale, c.px).pixelSize(), c.expect) << c.scale << " " << c.px;
    }
    // The icon is 14 pixels at scale 1. Half of that would be 7, but the side does not go below 8.
    const struct {
        double scale;
        int side;
    } indent[] = {{0.5, 8}, {1.0, 14}, {2.0, 28}, {0, 14}};
    for (const auto &c : indent) {
        const QIcon icon = indentIcon(c.scale, true, Qt::black);
        ASSERT_FALSE(icon.availableSizes().isEmpty());
        EXPECT_EQ(icon.availableSizes().first(), QSize(c.side, c.side)) << c.scale;
    }
    // The lines run on the side away from the arrow: the top line reaches the
    // right edge only when the arrow points left.
    const QImage right = indentIcon(2.0, true, Qt::black).pixmap(QSize(28, 28)).toImage();
    const QImage left = indentIcon(2.0, false, Qt::black).pixmap(QSize(28, 28)).toImage();
    EXPECT_GT(qAlpha(left.pixel(26, 5)), 100);
    EXPECT_EQ(qAlpha(right.pixel(26, 5)), 0);
    EXPECT_GT(qAlpha(right.pixel(26, 14)), 100); // the arrow's tip
    EXPECT_GT(qAlpha(left.pixel(1, 14)), 100);
}
