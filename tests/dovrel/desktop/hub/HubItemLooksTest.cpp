// How desktop items look on the real hub: launchers by their own names, a
// picture for every item, and a grid that follows the screen's scale.
#include "HubTestFixture.h"
#include "TestShots.h"

#include "core/FakeScreens.h"
#include "dovrel/items/layout/DeskIconMetrics.h"

#include <QPainter>

namespace {

// Checks what the hub draws, mostly by counting pixels in rendered pictures. The fixture replaces
// the screens with one fake monitor whose dpi a test can choose, and each test writes its files
// before it builds the hub. The hub is then rendered over a known background colour, so whatever
// differs from that colour was painted by an item. Language and dpi are set before makeHub(); to
// change either, a test deletes the host and builds a new one.
class HubItemLooksTest : public HubTest {
protected:
    void SetUp() override
    {
        HubTest::SetUp();
        useDpi(96);
    }

    // The scale is dpi / 96, so 144 gives 1.5. The refresh makes the screen list take up the new
    // monitor; a hub built before that would not have been laid out for it.
    void useDpi(double dpi)
    {
        monitors.setMonitors({screentest::monitor(QStringLiteral("A"), QRect(0, 0, 1280, 800), QRect(0, 0, 1280, 800),
                                                  dpi, true)},
                             false);
        ScreenList::instance().refresh();
    }

    // A failed write fails the test but does not end it; the path is returned either way.
    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        const QString path = desk + QLatin1Char('/') + name;
        EXPECT_TRUE(dvtest::writeFile(path.toStdString(), bytes.toStdString()));
        return path;
    }

    // The rendered hub over a light grey background.
    QImage render(const QColor &background = QColor(200, 200, 200))
    {
        QImage image(hub->size(), QImage::Format_RGB32);
        image.fill(background);
        hub->render(&image);
        return image;
    }

    // Any deviation from the exact background colour counts. The rectangle is clipped to the
    // picture first, because pixelColor() is valid only inside it.
    static int pixelsDifferentFrom(const QImage &image, const QRect &rect, const QColor &background)
    {
        int count = 0;
        const QRect r = rect.intersected(image.rect());
        for (int y = r.top(); y <= r.bottom(); ++y) {
            for (int x = r.left(); x <= r.right(); ++x) {
                count += image.pixelColor(x, y) != background ? 1 : 0;
            }
        }
        return count;
    }
};

TEST_F(HubItemLooksTest, LaunchersShowTheirLocalisedNameAndCommentAndEveryItemHasAPicture)
{
    env().setVar("LC_ALL", "zh_CN.UTF-8");
    // Carries both a zh_CN and a zh name: under zh_CN.UTF-8 the more exact key has to win. The
    // second launcher is translated only into German, so it falls back to its plain Name here.
    const QString terminal = writeFile(QStringLiteral("Terminal.desktop"),
                                       "[Desktop Entry]\nType=Application\nName=Terminal\nName[zh_CN]=终端\n"
                                       "Name[zh]=终端（中文）\nComment=Use the command line\n"
                                       "Comment[zh_CN]=使用命令行\nExec=/bin/true\nIcon=utilities-terminal\n");
    const QString editor = writeFile(QStringLiteral("editor.desktop"),
                                     "[Desktop Entry]\nType=Application\nName=Text Editor\nName[de]=Texteditor\n"
                                     "Exec=/bin/true\n");
    // A plain white picture is a hard case for a preview; it still has to stand out from the
    // blue-grey background used below.
    QImage white(64, 64, QImage::Format_RGB32);
    white.fill(Qt::white);
    const QString blank = desk + QStringLiteral("/blank.png");
    ASSERT_TRUE(white.save(blank));

    DVDesktopWindow &h = makeHub();
    ASSERT_NE(item(terminal), nullptr);
    EXPECT_EQ(item(terminal)->name, QStringLiteral("终端"));
    EXPECT_EQ(item(terminal)->toolTip, QStringLiteral("使用命令行"));
    EXPECT_EQ(item(editor)->name, QStringLiteral("Text Editor")) << "no translation for zh: the plain Name";

    const QColor background(90, 120, 150);
    const QImage image = render(background);
    dvtest::saveTestShot(image.copy(0, 0, 320, 400), QStringLiteral("hub_launchers"));
    for (const DeskGridItem *it : h.items()->items) {
        SCOPED_TRACE(it->path.toStdString());
        EXPECT_FALSE(it->iconPixmap.isNull());
        // More than a tenth of the icon's area must be painted: for a 48 x 48 icon that is more
        // than 230 of its 2304 pixels.
        EXPECT_GT(pixelsDifferentFrom(image, it->iconRect, background), it->iconRect.width() * it->iconRect.height() / 10);
    }

    // The stored layout names them so too, and a new run keeps the names.
    h.SaveDesktopLayout(false, true);
    JSDeskNode stored;
    // The layout's file name depends on the screens and the icon size, so the path is worked out
    // from the values in use now.
    ASSERT_TRUE(stored.FromJson(dvtest::readFile(
        deskLayoutFilePath(screenSlotKey(ScreenList::instance().screens(), dataConfig()->GetDeskIconSize())))));
    EXPECT_EQ(stored.keyTable.value(terminal).name, QStringLiteral("终端"));
    EXPECT_EQ(stored.keyTable.value(editor).name, QStringLiteral("Text Editor"));

    // The layout saved above holds the Chinese name for the terminal and the English one for the
    // editor. The new hub runs in German, so a name taken from that layout would show up as a
    // wrong one: the editor must become "Texteditor", and the terminal, without a German entry,
    // its plain Name.
    env().setVar("LC_ALL", "de_DE.UTF-8");
    delete hostWidget;
    hostWidget = nullptr;
    makeHub();
    EXPECT_EQ(item(editor)->name, QStringLiteral("Texteditor")) << "a stored name never hides the launcher's own";
    EXPECT_EQ(item(terminal)->name, QStringLiteral("Terminal"));
    EXPECT_EQ(item(terminal)->toolTip, QStringLiteral("Use the command line"));
    env().unsetVar("LC_ALL");
}

// At 144 dpi (scale 1.5) the grid's cells, icons and labels are 1.5 times
// their size at 96 dpi, as boxes and menus are; the toolbox's tiles take
// their size from the same cell.
TEST_F(HubItemLooksTest, TheGridTakesTheScaleOfTheScreen)
{
    file("a.txt");
    file("a document with a long name.txt");
    struct Case {
        double dpi;
        int cell;
        int icon;
        const char *shot;
    } cases[] = {{96, 75, 48, "hub_scale_100"}, {144, 113, 64, "hub_scale_150"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.dpi);
        // Set before the new hub is made, since the grid is laid out for the scale it finds then.
        useDpi(c.dpi);
        delete hostWidget;
        hostWidget = nullptr;
        DVDesktopWindow &h = makeHub();
        ASSERT_FALSE(h.items()->grids.isEmpty());
        const QSize cell = h.items()->grids[0]->cellSize;
        // 75 at scale 1.5 is 112.5, expected here as 113. The height may be larger than that, as
        // the label needs room too.
        EXPECT_EQ(cell.width(), c.cell);
        EXPECT_GE(cell.height(), c.cell);
        EXPECT_EQ(DeskIconMetrics::instance().CellSize(c.dpi / 96.0, 48), cell) << "toolbox tiles";
        const DeskGridItem *a = item(desk + QStringLiteral("/a.txt"));
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->iconRect.width(), c.icon);
        EXPECT_FALSE(a->labelRect.isEmpty()) << "its name has room under the icon";
        const QImage image = render(QColor(90, 120, 150));
        dvtest::saveTestShot(image.copy(0, 0, 360, 400), QString::fromLatin1(c.shot));
    }
}

// White labels keep their dark shadow on a light desktop: inside every
// label there are pixels much darker than the background, and the glyphs'
// own white too.
TEST_F(HubItemLooksTest, LabelsStayReadableOnALightDesktop)
{
    file("notes.txt");
    file("a much longer document name.txt");
    DVDesktopWindow &h = makeHub();
    // Makes the hub paint the light colour itself, the same one the picture is filled with, so the
    // labels lie on it in either case.
    h.setAutoFillBackground(true);
    QPalette light = h.palette();
    light.setColor(QPalette::Window, QColor(245, 245, 245));
    h.setPalette(light);
    const QImage image = render(QColor(245, 245, 245));
    dvtest::saveTestShot(image.copy(0, 0, 320, 300), QStringLiteral("hub_labels_on_light"));
    for (const DeskGridItem *it : h.items()->items) {
        SCOPED_TRACE(it->name.toStdString());
        int dark = 0;
        const QRect r = it->labelRect.intersected(image.rect());
        for (int y = r.top(); y <= r.bottom(); ++y) {
            for (int x = r.left(); x <= r.right(); ++x) {
                // The background has a grey value of 245 and white glyphs 255, so only pixels of
                // the dark shadow fall below 150.
                dark += qGray(image.pixel(x, y)) < 150 ? 1 : 0;
            }
        }
        EXPECT_GT(dark, 10) << "a shadow around the white glyphs";
    }
}

} // namespace
