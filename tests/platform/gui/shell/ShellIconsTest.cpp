/*
 * Checks the way from a path to an icon picture: a path gives a source string such as "file:",
 * "theme:" or "builtin:", and the source is rendered or entered in the system image list, which
 * hands out an index. Pictures are then fetched by list and index. The tests build their own files
 * and theme icons inside the temporary environment, in plain red, so sizes and opaque pixels can
 * be checked exactly.
 */
#include "platform/gui/shell/ShellIcons.h"
#include "platform/gui/shell/SystemImageList.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>

#include <sys/stat.h>

using namespace platform;

namespace {

class ShellIconsTest : public dvtest::TempEnvTest {
protected:
    // A themed icon of the user's own icon folder, `pixels` wide, opaque red.
    QString addThemeIcon(const QString &name, int pixels)
    {
        const QString dir = QString::fromStdString(env().dataHome()) +
                            QString("/icons/hicolor/%1x%1/mimetypes").arg(pixels);
        // QImage::save does not create folders, so the size's folder has to exist first.
        QDir().mkpath(dir);
        QImage image(pixels, pixels, QImage::Format_ARGB32);
        image.fill(Qt::red);
        const QString file = dir + "/" + name + ".png";
        EXPECT_TRUE(image.save(file));
        return file;
    }
    QString path(const std::string &rel) { return QString::fromStdString(env().path(rel)); }
};

// Counts fully opaque pixels only; half-transparent ones, as at smoothed edges, are left out.
int opaquePixels(const QImage &image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += qAlpha(image.pixel(x, y)) == 255;
    return count;
}

TEST_F(ShellIconsTest, BuiltinIconsAreDrawnWithTransparentCorners)
{
    for (const char *kind : {"folder", "document", "program", "shield"}) {
        const QImage image = drawBuiltinIcon(kind, 48);
        ASSERT_EQ(QSize(48, 48), image.size()) << kind;
        EXPECT_EQ(0, qAlpha(image.pixel(0, 47))) << kind;
        // At least a quarter of the square must be covered, more than 576 of 2304 pixels, so an
        // almost empty drawing fails.
        EXPECT_GT(opaquePixels(image), 48 * 48 / 4) << kind;
    }
    EXPECT_TRUE(drawBuiltinIcon("nothing", 48).isNull());
}

TEST_F(ShellIconsTest, SourcesByKindOfPath)
{
    QDir().mkpath(path("desk/folder"));
    EXPECT_TRUE(iconSourceForPath(path("desk/folder")).contains("folder"));
    const std::string program = env().path("desk/tool");
    dvtest::writeFile(program, "#!/bin/sh\n");
    ::chmod(program.c_str(), 0755);
    const QString programSource = iconSourceForPath(QString::fromStdString(program));
    // Which of the two comes back depends on the icon themes of the machine running the test, so
    // both are accepted.
    EXPECT_TRUE(programSource == "builtin:program" || programSource.startsWith("theme:")) << programSource.toStdString();
    EXPECT_EQ(QString(), iconSourceForPath(path("desk/missing.txt")));
    EXPECT_EQ(QString(), iconSourceForPath(QString()));

    // A launcher with its own icon file shows that file.
    const QString iconFile = path("icons/app.png");
    QImage red(64, 64, QImage::Format_ARGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(iconFile));
    dvtest::writeFile(env().path("desk/App.desktop"), "[Desktop Entry]\nType=Application\nExec=/bin/true\nIcon=" +
                                                          iconFile.toStdString() + "\n");
    const QString source = iconSourceForPath(path("desk/App.desktop"));
    EXPECT_EQ("file:" + iconFile, source);
    const QImage image = renderIconSource(source, 32);
    ASSERT_EQ(QSize(32, 32), image.size());
    EXPECT_EQ(QColor(Qt::red).rgb(), image.pixel(16, 16) | 0xff000000u);
}

TEST_F(ShellIconsTest, ThemeIconPicksBestSizeAndPadsInLargestList)
{
    addThemeIcon("dvtest-kind-a", 16);
    const QString file48 = addThemeIcon("dvtest-kind-a", 48);
    // For 32 the 48-pixel file wins over the 16-pixel one, so shrinking is preferred to enlarging.
    // For 256 neither is large enough and the larger is taken.
    EXPECT_EQ(file48, findThemeIconFile("dvtest-kind-a", 32));
    EXPECT_EQ(file48, findThemeIconFile("dvtest-kind-a", 256));
    EXPECT_EQ(QString(), findThemeIconFile("dvtest-kind-none", 32));

    const int index = SystemImageList::indexOfSource(themeIconSource("dvtest-kind-a"));
    ASSERT_GE(index, 0);
    // Asking again with the source written out gives the same index, so a source is entered once
    // and its index can be kept.
    EXPECT_EQ(index, SystemImageList::indexOfSource("theme:dvtest-kind-a"));
    // The first argument names a list and is not a pixel size: 32 gives the 16-pixel picture,
    // while 128 and 2 both give 48 pixels.
    EXPECT_EQ(QSize(16, 16), SystemImageList::image(32, index).size());
    EXPECT_EQ(QSize(48, 48), SystemImageList::image(128, index).size());
    EXPECT_EQ(QSize(48, 48), SystemImageList::image(2, index).size());
    // The largest list holds the 48-pixel picture unscaled in its 256 square.
    const QImage jumbo = SystemImageList::image(256, index);
    ASSERT_EQ(QSize(256, 256), jumbo.size());
    // Unscaled means 2304 opaque pixels with a transparent margin around them; a picture stretched
    // to the square would have 65536.
    EXPECT_EQ(48 * 48, opaquePixels(jumbo));
    // An unknown list and an index past the end both give a null image, and a path that does not
    // exist gives index -1.
    EXPECT_TRUE(SystemImageList::image(7, index).isNull());
    EXPECT_TRUE(SystemImageList::image(32, 1 << 20).isNull());
    EXPECT_EQ(-1, SystemImageList::indexOfPath(path("nothing-here")));
}

} // namespace
