#include "NotesTestEnv.h"

#include "dovrel/core/base/ProgramThreads.h"
#include "dovrel/notes/NoteImages.h"
#include "support/AppLogForTest.h"
#include "support/MadeJournal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <unistd.h>
#include <vector>

namespace {

using notestest::NotesEnvTest;

QImage solid(int w, int h, QColor color = Qt::red)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

bool touch(const QString &path, const QByteArray &bytes = "x")
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

std::set<QString> filesIn(const QString &dir)
{
    std::set<QString> out;
    for (const QString &name : QDir(dir).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
        out.insert(name);
    }
    return out;
}

TEST(NoteImageSizeTest, FitsIntoTheBoxWithAMinimumHeightAndMaximumWidth)
{
    struct Case {
        QSize in;
        int box, minHeight, maxWidth;
        QSize out;
    };
    const Case cases[] = {
        {{1920, 1080}, 96, 54, 768, {96, 54}},   {{1000, 100}, 96, 54, 768, {540, 54}},
        {{10000, 100}, 96, 54, 768, {768, 8}},   {{80, 60}, 96, 54, 768, {80, 60}},
        {{1920, 1080}, 32, 18, 256, {32, 18}},   {{1920, 1080}, 64, 36, 512, {64, 36}},
        {{100, 1000}, 96, 54, 768, {9, 96}},     {{0, 50}, 96, 54, 768, {0, 50}},
        {{500, 500}, 0, 54, 768, {500, 500}},    {{1000, 100}, 96, 54, 0, {540, 54}},
        {{100000, 10}, 96, 54, 768, {768, 1}},   {{1000, 100}, 96, 0, 768, {96, 9}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(fitImageSize(c.in, c.box, c.minHeight, c.maxWidth), c.out)
            << c.in.width() << "x" << c.in.height() << " box " << c.box;
    }
}

TEST(NoteImageSizeTest, ThumbnailPaths)
{
    EXPECT_EQ(noteThumbnailPath(QStringLiteral("/d/img_1700000000000_3.png")),
              QStringLiteral("/d/img_1700000000000_3.thumb.png"));
    EXPECT_EQ(noteThumbnailPath(QStringLiteral("a.b.png")), QStringLiteral("a.b.thumb.png"));
    EXPECT_EQ(noteThumbnailPath(QStringLiteral(".png")), QStringLiteral(".png.thumb.png"));
    EXPECT_EQ(noteThumbnailPath(QStringLiteral("noext")), QStringLiteral("noext.thumb.png"));
}

TEST_F(NotesEnvTest, ReferencesResolveOnlyToPlainNamesInTheFolder)
{
    const QString file = noteImagesDir() + QStringLiteral("/img_1.png");
    EXPECT_TRUE(noteImagesDir().endsWith(QStringLiteral("/data/note_images")));
    EXPECT_EQ(noteImagePath(QStringLiteral("noteimg:img_1.png")), file);
    EXPECT_EQ(noteImagePath(QStringLiteral("NOTEIMG:img_1.png")), file);
    EXPECT_EQ(noteImagePath(QStringLiteral("noteimg:///img_1.png")), file);
    for (const char *bad : {"noteimg:", "noteimg:/", "noteimg:../x.png", "noteimg:a/b.png", "noteimg:a\\b.png",
                            "noteimg:a..b", "file:img_1.png", "img_1.png", ""}) {
        EXPECT_TRUE(noteImagePath(QString::fromUtf8(bad)).isEmpty()) << bad;
    }
}

TEST_F(NotesEnvTest, SavedImagesGetUniqueNamesAndThumbnails)
{
    QString error;
    const QString big = saveNoteImage(solid(1920, 1080), &error);
    ASSERT_FALSE(big.isEmpty()) << error.toStdString();
    static const QRegularExpression name(QStringLiteral("^noteimg:img_(\\d+)_(\\d+)\\.png$"));
    const QRegularExpressionMatch m = name.match(big);
    ASSERT_TRUE(m.hasMatch()) << big.toStdString();
    EXPECT_EQ(QImage(noteImagePath(big)).size(), QSize(1920, 1080));
    EXPECT_EQ(QImage(noteThumbnailPath(noteImagePath(big))).size(), QSize(96, 54));
    EXPECT_EQ(loadNoteImage(big).size(), QSize(96, 54));

    // Many pastes in a row (several within one millisecond) never share a
    // name: the counter goes up by one each time.
    int counter = m.captured(2).toInt();
    std::set<QString> names{big};
    for (int i = 0; i < 20; ++i) {
        const QString ref = saveNoteImage(solid(4, 4));
        ASSERT_TRUE(names.insert(ref).second) << ref.toStdString();
        EXPECT_EQ(name.match(ref).captured(2).toInt(), ++counter);
    }

    // An image inside the thumbnail box gets no thumbnail at first; the first
    // display writes one of the same size.
    const QString small = saveNoteImage(solid(50, 50));
    const QString thumb = noteThumbnailPath(noteImagePath(small));
    EXPECT_FALSE(QFileInfo::exists(thumb));
    EXPECT_EQ(loadNoteImage(small).size(), QSize(50, 50));
    EXPECT_TRUE(QFileInfo::exists(thumb));
    EXPECT_TRUE(loadNoteImage(QStringLiteral("noteimg:missing.png")).isNull());
    EXPECT_TRUE(saveNoteImage(QImage()).isEmpty());
}

// The program's end stops its threads before the image writers go: pictures
// pasted a moment before are on disk whole by then, and one pasted while it
// ends is written at once.
TEST_F(NotesEnvTest, BackgroundPicturesAreWholeOnceTheProgramsThreadsAreStopped)
{
    std::vector<QString> references;
    for (int i = 0; i < 4; ++i) {
        references.push_back(saveNoteImageInBackground(solid(1600, 1200, QColor(i * 60, 0, 0)), nullptr, nullptr,
                                                       nullptr, nullptr));
        ASSERT_FALSE(references.back().isEmpty());
    }
    ASSERT_TRUE(dvbase::stopProgramThreads(120000));
    for (const QString &reference : references) {
        EXPECT_EQ(QImage(noteImagePath(reference)).size(), QSize(1600, 1200)) << reference.toStdString();
    }
    const QString late = saveNoteImageInBackground(solid(640, 480), nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(QImage(noteImagePath(late)).size(), QSize(640, 480)) << "written before the call returned";
    dvbase::programthreads_detail::reopen();
}

TEST_F(NotesEnvTest, ImageThatCannotBeWrittenReportsItsPath)
{
    // A file where the folder should be: the folder "exists", the write fails.
    ASSERT_TRUE(touch(noteImagesDir()));
    QString error;
    EXPECT_TRUE(saveNoteImage(solid(10, 10), &error).isEmpty());
    EXPECT_TRUE(error.startsWith(QStringLiteral("图片写入失败：") + noteImagesDir() + QStringLiteral("/img_")))
        << error.toStdString();

    // A file where a parent folder should be: the folder cannot be created.
    ASSERT_TRUE(QFile::remove(noteImagesDir()));
    ASSERT_TRUE(QDir(userDataDir()).removeRecursively());
    ASSERT_TRUE(touch(userDataDir()));
    EXPECT_FALSE(ensureNoteImagesDir(&error));
    EXPECT_EQ(error, QStringLiteral("无法创建便签图片目录：") + noteImagesDir());
}

TEST(NoteImageRefsTest, CollectsEveryReferenceANoteCanShow)
{
    const QString html = QStringLiteral(
        "<p><img src=\"noteimg:img_1_0.png\" width=\"32\" /> text noteimg:img_1_0.png"
        "<img src=\"NOTEIMG:Shot-2.png\"/><img src=\"noteimg://img_3.png\"/> noteimg: alone</p>");
    const QSet<QString> refs = collectNoteImageRefs(html);
    EXPECT_EQ(refs, (QSet<QString>{QStringLiteral("noteimg:img_1_0.png"), QStringLiteral("noteimg:Shot-2.png"),
                                   QStringLiteral("noteimg:img_3.png")}));
    EXPECT_TRUE(collectNoteImageRefs(QStringLiteral("<p>nothing</p>")).isEmpty());
}

// A picture (or its thumbnail) the program stored and that no note names
// goes; a file no run of the program stored there (put there by hand,
// restored from a backup), a noted name whose file was replaced since, a
// link and a folder stay, whatever their names; the log tells each once.
TEST_F(NotesEnvTest, SweepDeletesOnlyWhatTheProgramStoredAndNoNoteNames)
{
    ASSERT_TRUE(ensureNoteImagesDir());
    const QString dir = noteImagesDir();
    const auto path = [&](const char *name) { return (dir + QLatin1Char('/') + QLatin1String(name)).toStdString(); };
    for (const char *name : {"a.png", "a.thumb.png", "b.png", "b.THUMB.PNG", "stray.txt", "Upper.png",
                             "Upper.thumb.png", "c.thumb.png", "d.png", "restored.png"}) {
        ASSERT_TRUE(touch(QString::fromStdString(path(name))));
    }
    ASSERT_TRUE(QDir(dir).mkdir(QStringLiteral("sub")));
    ASSERT_EQ(::symlink(path("a.png").c_str(), path("e.png").c_str()), 0);
    // What earlier runs stored; "d.png" was replaced since.
    dvtest::noteAsLeftByCutOffRun(journal_, {path("a.png"), path("a.thumb.png"), path("b.png"), path("b.THUMB.PNG"),
                                             path("Upper.png"), path("Upper.thumb.png"), path("c.thumb.png"),
                                             path("d.png")});
    ASSERT_TRUE(dvtest::writeFileWhole(path("d.png"), "another picture"));
    dvtest::AppLogForTest log(dataRoot());
    const QSet<QString> refs = collectNoteImageRefs(
        QStringLiteral("<img src=\"noteimg:a.png\"><img src=\"NOTEIMG:Upper.png\"><img src=\"noteimg:c.png\">"));
    EXPECT_EQ(cleanOrphanNoteImages(refs), 2);
    EXPECT_EQ(filesIn(dir), (std::set<QString>{"a.png", "a.thumb.png", "Upper.png", "Upper.thumb.png", "c.thumb.png",
                                               "d.png", "e.png", "restored.png", "stray.txt", "sub"}));
    const std::string text = log.text();
    for (const std::string &line :
         {"[notes] removed " + path("b.png") + ": a note picture the program stored",
          "[notes] removed " + path("b.THUMB.PNG") + ": a note picture the program stored",
          std::string("[notes] left alone, named by no note but no note of this program's noted it in its journal: "),
          "[notes] left alone, named by no note but another entry than the one a note of the program made there: " +
              path("d.png"),
          "[notes] left alone, named by no note but a link no note of this program's made: " + path("e.png")}) {
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    }
    for (const char *alone : {"stray.txt", "restored.png", "sub"}) {
        EXPECT_NE(text.find(path(alone)), std::string::npos) << alone;
    }
    // Told once: the next clean-up says nothing more of them.
    const std::size_t lines = std::count(text.begin(), text.end(), '\n');
    EXPECT_EQ(cleanOrphanNoteImages(refs), 0);
    const std::string after = log.text();
    EXPECT_EQ(std::size_t(std::count(after.begin(), after.end(), '\n')), lines) << after;
    ASSERT_TRUE(QDir(dir).removeRecursively());
    EXPECT_EQ(cleanOrphanNoteImages({}), 0);
}

// A picture pasted in this run and then taken out of its note goes at the
// next clean-up (the program stored it and noted it), with its thumbnail; a
// picture pasted in a run before goes too, as the next start reads the
// journal.
TEST_F(NotesEnvTest, APictureStoredAndNoLongerNamedGoesWithItsThumbnail)
{
    const QString earlier = saveNoteImage(solid(400, 300));
    ASSERT_FALSE(earlier.isEmpty());
    dvtest::startAgainWithJournal(journal_); // the next start
    const QString now = saveNoteImage(solid(400, 300));
    const QString kept = saveNoteImage(solid(400, 300));
    for (const QString &reference : {earlier, now, kept}) {
        ASSERT_TRUE(QFileInfo::exists(noteThumbnailPath(noteImagePath(reference)))) << reference.toStdString();
    }
    EXPECT_EQ(cleanOrphanNoteImages({kept}), 4);
    const QString keptName = QFileInfo(noteImagePath(kept)).fileName();
    EXPECT_EQ(filesIn(noteImagesDir()),
              (std::set<QString>{keptName, QFileInfo(noteThumbnailPath(noteImagePath(kept))).fileName()}));
}

TEST_F(NotesEnvTest, ExportCopiesKeepExistingFilesAndLinkToThem)
{
    const QString ref = saveNoteImage(solid(20, 10, Qt::blue));
    ASSERT_FALSE(ref.isEmpty());
    const QString fileName = QFileInfo(noteImagePath(ref)).fileName();
    const QString exportDir = QString::fromStdString(env().path("export/x")).section(QLatin1Char('/'), 0, -2);
    ASSERT_TRUE(QDir().mkpath(exportDir + QStringLiteral("/note_images")));
    const QString kept = exportDir + QStringLiteral("/note_images/") + fileName;
    ASSERT_TRUE(touch(kept, "already here"));

    const QString other = saveNoteImage(solid(30, 10, Qt::green));
    ASSERT_TRUE(copyNoteImagesForExport(exportDir, {ref, other, QStringLiteral("noteimg:missing.png")}));
    QFile keptFile(kept);
    ASSERT_TRUE(keptFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(keptFile.readAll(), QByteArray("already here"));
    const QString otherName = QFileInfo(noteImagePath(other)).fileName();
    EXPECT_EQ(QImage(exportDir + QStringLiteral("/note_images/") + otherName).size(), QSize(30, 10));

    EXPECT_EQ(exportImageLink(ref, exportDir), QStringLiteral("note_images/") + fileName);
    EXPECT_EQ(exportImageLink(QStringLiteral("noteimg:../bad"), exportDir), QStringLiteral("noteimg:../bad"));
    EXPECT_TRUE(copyNoteImagesForExport(QString(), {ref}));
    EXPECT_TRUE(copyNoteImagesForExport(exportDir, {}));
}

TEST_F(NotesEnvTest, UncopiedImagesLinkByTheShorterPath)
{
    const QString ref = saveNoteImage(solid(20, 10));
    const QString absolute = noteImagePath(ref);
    EXPECT_EQ(exportImageLink(ref, QString()), absolute);

    // A folder beside the data root: the relative path is shorter.
    const QString near = QString::fromStdString(env().root()) + QStringLiteral("/near");
    ASSERT_TRUE(QDir().mkpath(near));
    EXPECT_EQ(exportImageLink(ref, near), QDir(near).relativeFilePath(absolute));
    EXPECT_TRUE(exportImageLink(ref, near).startsWith(QStringLiteral("../")));

    // A deep folder: climbing out takes longer than the absolute path.
    QString deep = QString::fromStdString(env().root());
    for (int i = 0; i < 40; ++i) {
        deep += QStringLiteral("/d");
    }
    ASSERT_TRUE(QDir().mkpath(deep));
    EXPECT_EQ(exportImageLink(ref, deep), absolute);
}

} // namespace
