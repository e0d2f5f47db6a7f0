/*
 * Checks that rendered icon pictures are reused while their file is unchanged and rendered anew
 * once it has changed. The tests write solid-colour files, ask for a picture, change the file in a
 * way that is hard to notice, and compare the colour at the centre of the next picture. They go in
 * through launcher icon sources, through the system image list and directly through
 * cachedFileImage, whose render callback lets a test count renders or change the file in the
 * middle of one.
 */
#include "platform/gui/shell/IconImageCache.h"
#include "platform/gui/shell/ShellIcons.h"
#include "platform/gui/shell/SystemImageList.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <fcntl.h>
#include <sys/stat.h>

using namespace platform;

namespace {

// Icon pictures are kept between calls; a changed icon file must never show
// its old picture, however it was changed.
class IconImageCacheTest : public dvtest::TempEnvTest {
protected:
    // The base sets up the temporary environment first; clearing the cache then keeps pictures
    // from earlier tests in the same process from answering for this one.
    void SetUp() override
    {
        dvtest::TempEnvTest::SetUp();
        clearIconImageCache();
    }
    QString path(const std::string &rel) { return QString::fromStdString(env().path(rel)); }

    static bool writeSolid(const QString &file, Qt::GlobalColor colour, const char *format)
    {
        QImage image(48, 48, QImage::Format_ARGB32);
        image.fill(colour);
        return image.save(file, format);
    }
    // Alpha is forced to opaque so that the comparison with QColor::rgb(), which is opaque too,
    // rests on the colour alone.
    static QRgb centre(const QImage &image) { return image.pixel(image.width() / 2, image.height() / 2) | 0xff000000u; }

    // Puts the file's modification time back to what `before` recorded, as a
    // copy that keeps times would.
    static void restoreTimes(const QString &file, const struct stat &before)
    {
        // utimensat takes the access time first, then the modification time. It cannot set the
        // change time, which the kernel moves forward on this very call; that is the trace left
        // for the cache to notice.
        const timespec times[2] = {before.st_atim, before.st_mtim};
        ASSERT_EQ(0, ::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), times, 0));
    }
    static struct stat statOf(const QString &file)
    {
        struct stat st {};
        EXPECT_EQ(0, ::stat(QFile::encodeName(file).constData(), &st));
        return st;
    }
};

TEST_F(IconImageCacheTest, LauncherIconRewrittenInPlaceWithOldTimesShowsTheNewPicture)
{
    // BMP keeps the file size the same for either colour: only the change time tells them apart.
    const QString icon = path("icons/app.bmp");
    ASSERT_TRUE(writeSolid(icon, Qt::red, "BMP"));
    const QString source = "file:" + icon;
    const QImage first = renderIconSource(source, 32);
    ASSERT_EQ(QColor(Qt::red).rgb(), centre(first));
    // Copies of a QImage share their cacheKey while a newly decoded one gets its own, so equal
    // keys show that the second call returned the kept picture.
    EXPECT_EQ(first.cacheKey(), renderIconSource(source, 32).cacheKey()) << "an unchanged file is decoded once";

    // The times must be recorded before the rewrite, or there would be no old ones to put back.
    const struct stat before = statOf(icon);
    const qint64 oldSize = QFileInfo(icon).size();
    ASSERT_TRUE(writeSolid(icon, Qt::blue, "BMP"));
    restoreTimes(icon, before);
    ASSERT_EQ(oldSize, QFileInfo(icon).size());
    EXPECT_EQ(QColor(Qt::blue).rgb(), centre(renderIconSource(source, 32)));
}

TEST_F(IconImageCacheTest, ThemeIconReplacedByAnotherFileShowsTheNewPicture)
{
    const QString dir = QString::fromStdString(env().dataHome()) + "/icons/hicolor/48x48/mimetypes";
    QDir().mkpath(dir);
    const QString file = dir + "/dvtest-cache-kind.png";
    ASSERT_TRUE(writeSolid(file, Qt::red, "PNG"));
    // The index is looked up once and used again after the replacement: the same index has to lead
    // to the new picture, as holders of an index do not ask for it again.
    const int index = SystemImageList::indexOfSource(themeIconSource("dvtest-cache-kind"));
    ASSERT_GE(index, 0);
    ASSERT_EQ(QColor(Qt::red).rgb(), centre(SystemImageList::image(128, index)));

    // Replaced the way packages and editors do: a new file renamed over the old, times kept.
    const struct stat before = statOf(file);
    const QString fresh = dir + "/fresh.tmp";
    ASSERT_TRUE(writeSolid(fresh, Qt::green, "PNG"));
    restoreTimes(fresh, before);
    // The rename puts another inode under the old name in one step, and the modification time was
    // already set back on the new file, so that time alone would not give the change away.
    ASSERT_EQ(0, ::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(file).constData()));
    EXPECT_EQ(QColor(Qt::green).rgb(), centre(SystemImageList::image(128, index)));
}

TEST_F(IconImageCacheTest, PictureOfAFileChangedWhileItWasReadIsNotKept)
{
    const QString file = path("icons/busy.bmp");
    ASSERT_TRUE(writeSolid(file, Qt::red, "BMP"));
    // The callback returns the red picture although the file is blue by then. The caller still
    // gets a picture, but keeping it would tie red to the blue file.
    const QImage mixed = cachedFileImage(file, 16, 0, [&] {
        const QImage read(file);
        EXPECT_TRUE(writeSolid(file, Qt::blue, "BMP")); // a writer comes in between
        return read;
    });
    ASSERT_FALSE(mixed.isNull());
    int renders = 0;
    const QImage again = cachedFileImage(file, 16, 0, [&] {
        ++renders;
        return QImage(file);
    });
    // A kept picture would leave the count at 0 and the centre red; one render and blue show that
    // the file was read again.
    EXPECT_EQ(1, renders);
    EXPECT_EQ(QColor(Qt::blue).rgb(), centre(again));
}

TEST_F(IconImageCacheTest, UnreadablePicturesAreNeverKept)
{
    // The file stays the same between the calls, so a second render can only mean that the null
    // result of the first was not stored.
    int renders = 0;
    auto render = [&renders] {
        ++renders;
        return QImage();
    };
    const QString file = path("icons/broken.png");
    dvtest::writeFile(file.toStdString(), "not a picture");
    EXPECT_TRUE(cachedFileImage(file, 16, 0, render).isNull());
    EXPECT_TRUE(cachedFileImage(file, 16, 0, render).isNull());
    EXPECT_EQ(2, renders);
}

} // namespace
