// What the settings centre reads from the data folder when something else
// lies where a store, a record, a cover or a result is expected: a named pipe,
// a folder or a symbolic link. Each reader answers "nothing" at once (a pipe would
// otherwise hold the window for good) and the lists the page shows still fill.
#include "saver/SaverPageTestSupport.h"
#include "stores/TestThemeInfo.h"

#include "dovrel/core/base/ImageFile.h"
#include "dovrel/core/theme/ThemeFiles.h"
#include "dovrel/settings/appearance/ThemeCatalogue.h"
#include "dovrel/settings/stores/SaverStore.h"
#include "dovrel/settings/stores/ThemeStore.h"
#include "dovrel/shell/update/UpdateClient.h"

#include "support/FifoGuard.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonObject>
#include <QListWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <unistd.h>

namespace {

// A reader that waits on a pipe is let go after this, and the row fails.
constexpr std::chrono::seconds kReaderPatience(5);

enum class Stranger { Pipe, Folder, Link };

const char *strangerName(Stranger kind)
{
    return kind == Stranger::Pipe ? "named pipe" : kind == Stranger::Folder ? "folder" : "symbolic link";
}

QByteArray readerTestPng()
{
    QImage image(8, 6, QImage::Format_ARGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

bool writeReaderTestFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}


saver_store::Preset readerTestPreset(const QString &id)
{
    saver_store::Preset preset;
    preset.id = id;
    preset.name = QStringLiteral("Preset ") + id;
    preset.entry = QStringLiteral("index.html");
    preset.files = {{QStringLiteral("index.html"), 10, QString()}};
    return preset;
}

// The catalogue answers when the test says so.
std::function<void(bool, const QVector<theme_store::ThemeInfo> &, const QString &)> g_readerThemeListDone;

class ReaderTestCatalogue : public IThemeCatalogue {
public:
    void listThemes(std::function<void(bool, const QVector<theme_store::ThemeInfo> &, const QString &)> done) override
    {
        g_readerThemeListDone = std::move(done);
    }
    void downloadTheme(const theme_store::ThemeInfo &, std::function<void(int, int)>,
                       std::function<void(bool, const QString &)>) override
    {
    }
};

// One place the settings centre reads: where it is, what a good file there
// holds, and whether the reader found something in it.
struct ReaderRow {
    const char *what;
    std::function<QString()> path;
    QByteArray good;
    std::function<bool()> readsSomething;
};

class DataFolderReadersTest : public saverpagetest::SaverPageTest {
protected:
    void SetUp() override
    {
        saverpagetest::SaverPageTest::SetUp();
        g_readerThemeListDone = nullptr;
        setThemeCatalogueFactory([] { return std::make_unique<ReaderTestCatalogue>(); });
        // "old" is installed; its record tells which version.
        const QString dir = theme_store::themeDir(QStringLiteral("old"));
        ASSERT_TRUE(writeReaderTestFile(dir + QStringLiteral("/theme.json"), R"({"box": {"color": "#204060"}})"));
    }

    void TearDown() override
    {
        setThemeCatalogueFactory(nullptr);
        g_readerThemeListDone = nullptr;
        saverpagetest::SaverPageTest::TearDown();
    }

    // Puts `kind` at `path` (a link points at a good file outside the data folder).
    void placeStranger(Stranger kind, const QString &path, const QByteArray &good,
                       std::unique_ptr<fifoguard::FifoGuard> &pipe)
    {
        QFile::remove(path);
        QDir(path).removeRecursively();
        QDir().mkpath(QFileInfo(path).path());
        switch (kind) {
        case Stranger::Pipe:
            pipe = std::make_unique<fifoguard::FifoGuard>(QFile::encodeName(path).toStdString(), kReaderPatience);
            ASSERT_TRUE(pipe->created());
            break;
        case Stranger::Folder:
            ASSERT_TRUE(QDir().mkpath(path));
            break;
        case Stranger::Link: {
            const QString target = QString::fromStdString(env().path("elsewhere/")) + QFileInfo(path).fileName();
            ASSERT_TRUE(writeReaderTestFile(target, good));
            ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(path).constData()), 0);
            break;
        }
        }
    }

    std::vector<ReaderRow> rows()
    {
        return {
            {"theme install record", [] { return theme_store::themeDir(QStringLiteral("old")) + "/.server.json"; },
             R"({"version": "1.1"})",
             [] { return !theme_store::installedVersion(testThemeInfo(QStringLiteral("old"), "1.2")).isEmpty(); }},
            {"theme cover", [] { return theme_store::coverPath(QStringLiteral("old")); }, readerTestPng(),
             [] { return !readImageFile(theme_store::coverPath(QStringLiteral("old"))).isNull(); }},
            {"screen-saver preset cover", [] { return saver_store::coverPath(QStringLiteral("p")); }, readerTestPng(),
             [] { return !readImageFile(saver_store::coverPath(QStringLiteral("p"))).isNull(); }},
            {"update check result", [] { return lastCheckJsonPath(); }, R"({"ok": true, "available": false})",
             [] {
                 UpdateCheckResult result;
                 return readLastCheckResult(result) && result.ok;
             }},
            {"theme file", [] { return themeFilePath(QStringLiteral("old")); }, R"({"box": {"color": "#204060"}})",
             [] {
                 QJsonObject theme;
                 return loadThemeFile(themeFilePath(QStringLiteral("old")), theme);
             }},
        };
    }
};

TEST_F(DataFolderReadersTest, EachReaderRefusesAPipeAFolderOrALinkAtOnce)
{
    for (const ReaderRow &row : rows()) {
        // The good file is read: the row names a place its reader really reads.
        ASSERT_TRUE(writeReaderTestFile(row.path(), row.good)) << row.what;
        EXPECT_TRUE(row.readsSomething()) << row.what;
        for (Stranger kind : {Stranger::Pipe, Stranger::Folder, Stranger::Link}) {
            std::unique_ptr<fifoguard::FifoGuard> pipe;
            placeStranger(kind, row.path(), row.good, pipe);
            EXPECT_FALSE(row.readsSomething()) << row.what << " on a " << strangerName(kind);
            if (pipe) {
                EXPECT_TRUE(pipe->finish()) << row.what << ": the reader waited on the pipe";
            }
            // Nothing was removed or replaced: a stranger is left as it was.
            EXPECT_TRUE(QFileInfo(row.path()).exists() || QFileInfo(row.path()).isSymLink()) << row.what;
        }
    }
}

TEST_F(DataFolderReadersTest, TheThemeAndPresetListsFillOverPipesWhereRecordsAndCoversBelong)
{
    std::unique_ptr<fifoguard::FifoGuard> record;
    std::unique_ptr<fifoguard::FifoGuard> themeCover;
    std::unique_ptr<fifoguard::FifoGuard> presetCover;
    placeStranger(Stranger::Pipe, theme_store::themeDir(QStringLiteral("old")) + "/.server.json", {}, record);
    placeStranger(Stranger::Pipe, theme_store::coverPath(QStringLiteral("old")), {}, themeCover);
    placeStranger(Stranger::Pipe, saver_store::coverPath(QStringLiteral("p")), {}, presetCover);
    std::unique_ptr<fifoguard::FifoGuard> unused;
    placeStranger(Stranger::Folder, theme_store::coverPath(QStringLiteral("fresh")), {}, unused);

    saverpagetest::FakeSaverStore *store = nullptr;
    DeskSettingsDlg *page = openPage();
    showSaverRow(page);
    ASSERT_TRUE(QTest::qWaitFor([this] { return store_ && store_->lists == 1; }, 60000));
    store = store_.data();
    ASSERT_TRUE(QTest::qWaitFor([] { return bool(g_readerThemeListDone); }, 60000));
    g_readerThemeListDone(true, {testThemeInfo(QStringLiteral("old"), "1.2"),
                                 testThemeInfo(QStringLiteral("fresh"), "1.0")},
                          QString());
    store->pendingList(true, {readerTestPreset(QStringLiteral("p")), readerTestPreset(QStringLiteral("q"))}, QString());

    // The theme list: both themes, "old" installed without a known version, so no update is offered.
    ASSERT_EQ(dlg_->themeList->count(), 2);
    EXPECT_EQ(dlg_->themeList->item(0)->data(Qt::UserRole).toString(), QStringLiteral("old"));
    EXPECT_TRUE(dlg_->themeList->item(0)->toolTip().contains(QStringLiteral("状态：已下载")))
        << dlg_->themeList->item(0)->toolTip().toStdString();
    EXPECT_FALSE(dlg_->themeList->item(0)->icon().isNull()); // the "no cover" picture stands in
    EXPECT_TRUE(dlg_->themeStatus->text().isEmpty()) << dlg_->themeStatus->text().toStdString();
    // The preset list: both presets, each with its picture.
    ASSERT_EQ(page->presetList->count(), 2);
    EXPECT_EQ(page->presetList->item(0)->data(Qt::UserRole).toString(), QStringLiteral("p"));
    EXPECT_FALSE(page->presetList->item(0)->icon().isNull());
    QApplication::processEvents();
    EXPECT_TRUE(settingstest::saveTestShot(dlg_, QStringLiteral("settings-saver-presets-over-pipes")));
    dlg_->navList->setCurrentItem(dlg_->appearanceNavItem);
    QApplication::processEvents();
    EXPECT_TRUE(settingstest::saveTestShot(dlg_, QStringLiteral("settings-themes-over-pipes")));

    EXPECT_TRUE(record->finish()) << "the install record's reader waited on the pipe";
    EXPECT_TRUE(themeCover->finish()) << "the theme cover's reader waited on the pipe";
    EXPECT_TRUE(presetCover->finish()) << "the preset cover's reader waited on the pipe";
}

} // namespace
