/*
 * Checks the set of cut paths and its exchange with the system clipboard, in both directions.
 * setClipboardFiles writes the clipboard and the set together, while syncCutPathsFromClipboard
 * rebuilds the set from the clipboard and reports whether it changed. Paths are compared by
 * cutKey, so different spellings of one path match. Both the set and the clipboard are shared by
 * the whole process, so the fixture empties them around each test.
 */
#include "dovrel/items/grid/CutState.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>

namespace {

// A null array leaves its format off the clipboard altogether, which differs from an empty one.
// The clipboard takes ownership of the QMimeData, so it is not deleted here.
void putClipboard(const QList<QUrl> &urls, const QByteArray &effect, const QByteArray &gnome = QByteArray())
{
    auto *mime = new QMimeData;
    if (!urls.isEmpty()) {
        mime->setUrls(urls);
    }
    if (!effect.isNull()) {
        mime->setData(QString::fromLatin1(kDropEffectMime), effect);
    }
    if (!gnome.isNull()) {
        mime->setData(QString::fromLatin1(kGnomeCopiedFilesMime), gnome);
    }
    QGuiApplication::clipboard()->setMimeData(mime);
}

class CutStateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Clearing comes first: the sync then finds no files and empties the set as well.
        QGuiApplication::clipboard()->clear();
        syncCutPathsFromClipboard();
    }
    void TearDown() override
    {
        QGuiApplication::clipboard()->clear();
        syncCutPathsFromClipboard();
    }
};

TEST_F(CutStateTest, CutKeys)
{
    EXPECT_EQ(cutKey(QStringLiteral("/home/me//Desk/./a.txt")), QStringLiteral("/home/me/Desk/a.txt"));
    EXPECT_EQ(cutKey(QStringLiteral("\\\\?\\/home/me/x")), QStringLiteral("/home/me/x"));
    EXPECT_EQ(cutKey(QStringLiteral("/a/b/../c")), QStringLiteral("/a/c"));
    EXPECT_NE(cutKey(QStringLiteral("/a/File")), cutKey(QStringLiteral("/a/file"))); // case-sensitive here
    EXPECT_EQ(cutKey(QString()), QString());
}

TEST_F(CutStateTest, SetClipboardFilesCutAndCopy)
{
    // The empty path is dropped, so three entries give two keys and two URLs.
    setClipboardFiles({QStringLiteral("/d/a.txt"), QString(), QStringLiteral("/d/b")}, true);
    EXPECT_EQ(cutSet().size(), 2u);
    EXPECT_TRUE(isPathCut(QStringLiteral("/d//a.txt")));
    EXPECT_TRUE(allPathsCut({QStringLiteral("/d/a.txt"), QStringLiteral("/d/b")}));
    EXPECT_FALSE(allPathsCut({QStringLiteral("/d/a.txt"), QStringLiteral("/d/c")}));
    // An empty list counts as not cut, rather than as trivially all cut.
    EXPECT_FALSE(allPathsCut({}));
    EXPECT_FALSE(isPathCut(QString()));

    const QMimeData *mime = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(mime, nullptr);
    EXPECT_EQ(mime->urls(), (QList<QUrl>{QUrl::fromLocalFile("/d/a.txt"), QUrl::fromLocalFile("/d/b")}));
    // The effect is a 32-bit little-endian number, 2 for move and 1 for copy. The length must be
    // given because the literal contains zero bytes.
    EXPECT_EQ(mime->data(QString::fromLatin1(kDropEffectMime)), QByteArray("\x02\0\0\0", 4));
    EXPECT_EQ(mime->data(QString::fromLatin1(kGnomeCopiedFilesMime)),
              QByteArray("cut\nfile:///d/a.txt\nfile:///d/b"));
    // Reading back what we wrote changes nothing.
    EXPECT_FALSE(syncCutPathsFromClipboard());

    // A copy replaces the earlier cut, so the set empties.
    setClipboardFiles({QStringLiteral("/d/a.txt")}, false);
    EXPECT_TRUE(cutSet().empty());
    EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->data(QString::fromLatin1(kDropEffectMime)),
              QByteArray("\x01\0\0\0", 4));

    // No path at all: the clipboard and the set stay as they were.
    setClipboardFiles({QStringLiteral("/d/z")}, true);
    setClipboardFiles({QString()}, false);
    EXPECT_TRUE(isPathCut(QStringLiteral("/d/z")));
}

TEST_F(CutStateTest, SyncReadsTheMoveEffect)
{
    // The web address is not a local file, so three URLs yield two keys.
    const QList<QUrl> urls{QUrl::fromLocalFile("/d/a"), QUrl::fromLocalFile("/d/b"), QUrl("https://x.invalid/c")};
    putClipboard(urls, QByteArray("\x02\0\0\0", 4));
    EXPECT_TRUE(syncCutPathsFromClipboard());
    EXPECT_EQ(cutSet(), (std::set<QString>{"/d/a", "/d/b"}));
    EXPECT_FALSE(syncCutPathsFromClipboard());

    // One byte holding 2 is no move effect: the set empties.
    putClipboard(urls, QByteArray("\x02", 1));
    EXPECT_TRUE(syncCutPathsFromClipboard());
    EXPECT_TRUE(cutSet().empty());

    // A file manager's cut.
    putClipboard({}, QByteArray(), QByteArray("cut\nfile:///d/x%20y"));
    EXPECT_TRUE(syncCutPathsFromClipboard());
    // The URL is percent-decoded: "x%20y" becomes "x y".
    EXPECT_EQ(cutSet(), (std::set<QString>{"/d/x y"}));

    putClipboard(urls, QByteArray(), QByteArray("copy\nfile:///d/a"));
    EXPECT_TRUE(syncCutPathsFromClipboard());
    EXPECT_TRUE(cutSet().empty());
}

TEST_F(CutStateTest, RemoveCutPath)
{
    setClipboardFiles({QStringLiteral("/d/a"), QStringLiteral("/d/b")}, true);
    // The path is normalised first, so "/d/./a" removes "/d/a".
    removeCutPath(QStringLiteral("/d/./a"));
    EXPECT_EQ(cutSet(), (std::set<QString>{"/d/b"}));
    removeCutPath(QString());
    EXPECT_EQ(cutSet().size(), 1u);
    // With an empty set, allPathsCut is false even for an empty key.
    removeCutPath(QStringLiteral("/d/b"));
    EXPECT_FALSE(allPathsCut({QString()}));
}

} // namespace
