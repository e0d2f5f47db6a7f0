// See-through windows without a compositing manager paint the wallpaper
// under them before their tint, never what the screen held there.
#include "dovrel/core/desktop/DesktopLayer.h"
#include "dovrel/core/ui/WallpaperBackdrop.h"
#include "support/StubDesktopWindow.h"
#include "support/WallpaperHostForTest.h"
#include "support/QtTestPaths.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPalette>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// The wallpaper: a diagonal sunset, so a wrong offset shows.
QImage backdropWallpaper()
{
    QImage image(1280, 800, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, 1280, 800);
    g.setColorAt(0, QColor(0x1e, 0x3c, 0x72));
    g.setColorAt(1, QColor(0xf0, 0xa0, 0x60));
    p.fillRect(image.rect(), g);
    return image;
}

// A translucent panel on top, tinted like the to-do and widget windows.
class TintedPanel : public QWidget {
public:
    TintedPanel() : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint)
    {
        setAttribute(Qt::WA_TranslucentBackground);
    }
    bool painted = false;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        painted = paintWallpaperBackdrop(p, this);
        p.fillRect(rect(), QColor(32, 32, 32, 128));
    }
};

QString shotPath(const QString &name)
{
    const QString dir = dvtest::qShotsDir();
    QDir().mkpath(dir);
    return dir + QLatin1Char('/') + name + QStringLiteral(".png");
}

} // namespace

TEST(WallpaperBackdropTest, WithoutACompositorTheTintLiesOverTheWallpaperUnderTheWindow)
{
    dvtest::WallpaperHostForTest host(backdropWallpaper());
    // Something else on screen where the panel opens: it must not show.
    QPushButton other(QStringLiteral("toolbox button"));
    other.setGeometry(300, 200, 200, 120);
    other.show();
    TintedPanel panel;
    panel.setGeometry(300, 200, 320, 240);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel, 60000));

    setWindowsCompositeForTest(0);
    const QImage plain = panel.grab().toImage();
    EXPECT_TRUE(panel.painted);
    const QPoint global = panel.mapToGlobal(QPoint(0, 0));
    for (const QPoint at : {QPoint(5, 5), QPoint(160, 120), QPoint(310, 230)}) {
        const QColor under = host.wallpaper.pixelColor(global + at);
        const QColor seen = plain.pixelColor(at);
        // Half black-grey tint over the wallpaper, fully opaque.
        EXPECT_EQ(seen.alpha(), 255);
        EXPECT_NEAR(seen.red(), (under.red() + 32) / 2, 3) << at.x() << "," << at.y();
        EXPECT_NEAR(seen.blue(), (under.blue() + 32) / 2, 3) << at.x() << "," << at.y();
    }
    EXPECT_TRUE(plain.save(shotPath(QStringLiteral("see-through-window-without-compositor"))));
    // The picture under the window is asked again only for a new place.
    const int asked = host.asked;
    panel.grab();
    EXPECT_EQ(host.asked, asked);
    panel.move(panel.pos() + QPoint(40, 0));
    QApplication::processEvents();
    panel.grab();
    EXPECT_EQ(host.asked, asked + 1);

    // A closed window keeps no copy of the picture; opening it again asks anew.
    EXPECT_FALSE(panel.property("dvBackdropPixmap").value<QPixmap>().isNull());
    panel.hide();
    EXPECT_FALSE(panel.property("dvBackdropPixmap").isValid());
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel, 60000));
    panel.grab();
    EXPECT_EQ(host.asked, asked + 2);
    EXPECT_FALSE(panel.property("dvBackdropPixmap").value<QPixmap>().isNull());

    // With a compositor the window stays see-through, and child widgets never paint it.
    setWindowsCompositeForTest(1);
    const QImage composed = panel.grab().toImage();
    EXPECT_FALSE(panel.painted);
    EXPECT_LT(composed.pixelColor(160, 120).alpha(), 255);
    setWindowsCompositeForTest(0);
    QWidget child(&panel);
    child.setAttribute(Qt::WA_TranslucentBackground);
    QImage target(10, 10, QImage::Format_ARGB32);
    QPainter p(&target);
    EXPECT_FALSE(paintWallpaperBackdrop(p, &child));
    p.end();
    setWindowsCompositeForTest(-1);
}

namespace {

// A host and hub in the test's hands, the hub's wallpaper the given picture.
class LayerHost : public dvtest::StubHostWithDesktop {
public:
    explicit LayerHost(QImage picture) : wallpaper(std::move(picture))
    {
        host_.setGeometry(0, 0, 1280, 800);
        hub_->setGeometry(0, 0, 1280, 800);
        setHostWindow(this);
    }
    ~LayerHost() override { setHostWindow(nullptr); }
    QPixmap WallpaperPixmapForRect(const QRect &rect) override
    {
        return QPixmap::fromImage(wallpaper.copy(rect & wallpaper.rect()));
    }
    QImage wallpaper;
};

// A tinted window of the desktop layer, like the to-do window there.
class LayerPanel : public QWidget {
public:
    explicit LayerPanel(QWidget *hub) : QWidget(hub) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        paintWallpaperBackdrop(p, this);
        p.fillRect(rect(), QColor(32, 32, 32, 128));
    }
};

} // namespace

TEST(WallpaperBackdropTest, OnTheDesktopLayerABoxUnderTheWindowNeverShowsThrough)
{
    LayerHost host(backdropWallpaper());
    // A box in saturated red under the window, on the same layer.
    QWidget box(host.widget());
    box.setAutoFillBackground(true);
    QPalette red = box.palette();
    red.setColor(QPalette::Window, QColor(255, 0, 0));
    box.setPalette(red);
    box.setGeometry(300, 200, 200, 120);
    LayerPanel panel(host.widget());
    panel.setGeometry(300, 200, 320, 240);
    host.widget()->show();
    box.show();
    panel.show();
    panel.raise();
    // With a compositing manager or without: the toolkit draws the layer.
    for (int composite : {0, 1}) {
        setWindowsCompositeForTest(composite);
        QImage layer(1280, 800, QImage::Format_RGB32);
        layer.fill(Qt::black);
        host.widget()->render(&layer);
        const QColor seen = layer.pixelColor(400, 260); // over the box
        const QColor under = host.wallpaper.pixelColor(400, 260);
        EXPECT_NEAR(seen.red(), (under.red() + 32) / 2, 3) << composite;
        EXPECT_NEAR(seen.green(), (under.green() + 32) / 2, 3) << composite;
        if (composite == 0) {
            const QImage around = layer.copy(QRect(280, 180, 360, 280));
            EXPECT_TRUE(around.save(shotPath(QStringLiteral("desktop-layer-window-over-box"))));
        }
    }
    setWindowsCompositeForTest(-1);
}
