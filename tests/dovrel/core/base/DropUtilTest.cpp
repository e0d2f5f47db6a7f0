#include "dovrel/core/base/DropUtil.h"

#include "platform/fs/KnownFolders.h"
#include "support/TestEnv.h"

#include <QDropEvent>
#include <QMimeData>
#include <gtest/gtest.h>

namespace {

class DropUtilTest : public dvtest::TempEnvTest {};

QMimeData *filesData(const QStringList &paths)
{
    auto *data = new QMimeData;
    QList<QUrl> urls;
    for (const QString &p : paths) {
        urls.append(QUrl::fromLocalFile(p));
    }
    data->setUrls(urls);
    return data;
}

} // namespace

TEST_F(DropUtilTest, ModifierTable)
{
    const QString onDesktopFs = QString::fromStdString(env().path("home/Desktop/a.txt"));
    std::unique_ptr<QMimeData> data(filesData({onDesktopFs}));
    struct Case {
        Qt::KeyboardModifiers mods;
        Qt::DropAction action;
    };
    const Case cases[] = {
        {Qt::ControlModifier | Qt::ShiftModifier, Qt::LinkAction},
        {Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier, Qt::LinkAction},
        {Qt::AltModifier, Qt::LinkAction},
        {Qt::AltModifier | Qt::ControlModifier, Qt::MoveAction},
        {Qt::AltModifier | Qt::ShiftModifier, Qt::MoveAction},
        {Qt::ControlModifier, Qt::CopyAction},
        {Qt::ShiftModifier, Qt::MoveAction},
        {Qt::NoModifier, Qt::MoveAction}, // same filesystem as the desktop
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.mods));
        EXPECT_EQ(desktopDropAction(data.get(), c.mods), c.action);
    }
}

TEST_F(DropUtilTest, NoUrlsMeansMove)
{
    QMimeData text;
    text.setText("just text");
    EXPECT_EQ(desktopDropAction(&text, Qt::ControlModifier), Qt::MoveAction);
    EXPECT_EQ(desktopDropAction(nullptr, Qt::NoModifier), Qt::MoveAction);
}

TEST_F(DropUtilTest, PlainDropFromAnotherFilesystemCopies)
{
    // /proc is never on the filesystem of the test's temporary desktop.
    std::unique_ptr<QMimeData> data(filesData({"/proc/self/status"}));
    EXPECT_EQ(desktopDropAction(data.get(), Qt::NoModifier), Qt::CopyAction);
}

TEST_F(DropUtilTest, TheEventFormReadsItsDataAndModifiers)
{
    std::unique_ptr<QMimeData> data(filesData({"/proc/self/status"}));
    QDropEvent event(QPointF(1, 1), Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, data.get(), Qt::NoButton,
                     Qt::ControlModifier);
    EXPECT_EQ(desktopDropAction(&event), Qt::CopyAction);
    QDropEvent plain(QPointF(1, 1), Qt::CopyAction, data.get(), Qt::NoButton, Qt::NoModifier);
    EXPECT_EQ(desktopDropAction(&plain), Qt::CopyAction);
}

TEST(UrlHelpers, NativePathsAndHttpCheck)
{
    const QStringList paths =
        urlsToNativePaths({QUrl::fromLocalFile("/home/me/a b.txt"), QUrl("https://example.com/x")});
    EXPECT_EQ(paths, (QStringList{"/home/me/a b.txt", QString()}));
    EXPECT_TRUE(isHttpUrl(QUrl("HTTP://example.com")));
    EXPECT_TRUE(isHttpUrl(QUrl("https://example.com/a?b")));
    EXPECT_FALSE(isHttpUrl(QUrl("ftp://example.com")));
    EXPECT_FALSE(isHttpUrl(QUrl("file:///etc/passwd")));
    EXPECT_FALSE(isHttpUrl(QUrl()));
}
