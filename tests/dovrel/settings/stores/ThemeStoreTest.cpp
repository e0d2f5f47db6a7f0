// The theme catalogue: install through staging and swap with its record,
// rollback on a bad hash or an unwritable record, installed version and update.
#include "dovrel/settings/stores/ThemeStore.h"

#include "CatalogueStoreTestSupport.h"
#include "support/AppLogForTest.h"
#include "support/NfsLikeLock.h"
#include "support/QtWait.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

namespace {


class ThemeStoreTest : public storetest::CatalogueTest {
protected:
    theme_store::ThemeInfo theme(const QString &id)
    {
        QVector<theme_store::ThemeInfo> themes;
        EXPECT_TRUE(theme_store::parseIndex(storetest::fixtureBytes("theme/index.json"), &themes, nullptr));
        for (const theme_store::ThemeInfo &t : themes) {
            if (t.id == id) {
                return t;
            }
        }
        ADD_FAILURE() << "no theme " << id.toStdString();
        return theme_store::ThemeInfo();
    }

    QPair<bool, QString> install(const theme_store::ThemeInfo &t)
    {
        theme_store::Store store;
        auto result = std::make_shared<QPair<bool, QString>>();
        auto called = std::make_shared<bool>(false);
        store.downloadTheme(t, nullptr, [result, called](bool ok, const QString &error) {
            *called = true;
            *result = qMakePair(ok, error);
        });
        EXPECT_TRUE(dvtest::waitWithEvents([called] { return *called; }));
        return *result;
    }

    void writeRecord(const QString &id, const QJsonObject &record)
    {
        QFile file(theme_store::themeDir(id) + "/.server.json");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(record).toJson());
    }

    // What the store left in the themes folder; the built-in "default" theme
    // is the theme manager's, which writes it into every data folder it opens.
    QStringList themesFolder() const
    {
        QStringList names =
            QDir(theme_store::themesRoot()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        names.removeAll(QStringLiteral("default"));
        return names;
    }
};

TEST_F(ThemeStoreTest, IndexUsesThemeDefaults)
{
    const theme_store::ThemeInfo dusk = theme("dusk");
    EXPECT_EQ(dusk.entry, QStringLiteral("theme.json"));
    EXPECT_EQ(dusk.version, QStringLiteral("1.2")); // trimmed
    EXPECT_EQ(theme_store::coverUrl(dusk), theme_store::baseUrl() + "/theme/covers/dusk.png");
    QString error;
    EXPECT_FALSE(theme_store::parseIndex(R"({"presets": []})", nullptr, &error));
    EXPECT_EQ(error, QStringLiteral("主题清单里没有可用的主题"));
    EXPECT_FALSE(theme_store::parseIndex("{", nullptr, &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("主题清单解析失败：")));
}

TEST_F(ThemeStoreTest, InstallWritesRecordAndSecondInstallSwaps)
{
    const theme_store::ThemeInfo dusk = theme("dusk");
    const auto first = install(dusk);
    ASSERT_TRUE(first.first) << first.second.toStdString();
    EXPECT_TRUE(theme_store::isInstalled(dusk));
    QFile recordFile(theme_store::themeDir("dusk") + "/.server.json");
    ASSERT_TRUE(recordFile.open(QIODevice::ReadOnly));
    const QJsonObject record = QJsonDocument::fromJson(recordFile.readAll()).object();
    EXPECT_EQ(record.value("id").toString(), QStringLiteral("dusk"));
    EXPECT_EQ(record.value("version").toString(), QStringLiteral("1.2"));
    EXPECT_EQ(record.value("installed").toString().size(), 19);
    EXPECT_EQ(record.value("files").toArray().size(), 1);
    EXPECT_EQ(theme_store::installedVersion(dusk), QStringLiteral("1.2"));

    // A file of the old install that the new one does not list goes with it.
    QFile stray(theme_store::themeDir("dusk") + "/stray.txt");
    ASSERT_TRUE(stray.open(QIODevice::WriteOnly));
    stray.close();
    for (bool refused : {false, true}) {
        catalogue::detail::setExchangeRefusedForTest(refused);
        ASSERT_TRUE(install(dusk).first) << refused;
        EXPECT_TRUE(theme_store::isInstalled(dusk));
        EXPECT_FALSE(QFileInfo::exists(theme_store::themeDir("dusk") + "/stray.txt"));
        EXPECT_EQ(themesFolder(), QStringList({"dusk"})) << themesFolder().join(' ').toStdString();
    }
}

// Where a folder takes no exclusive lock (NFS), a download holds its staging
// folder through a file inside it, which never goes into the installed theme.
TEST_F(ThemeStoreTest, InstallWorksWhereAFolderTakesNoLock)
{
    const dvtest::NfsLikeLocks nfs;
    const theme_store::ThemeInfo dusk = theme("dusk");
    const auto result = install(dusk);
    ASSERT_TRUE(result.first) << result.second.toStdString();
    EXPECT_TRUE(theme_store::isInstalled(dusk));
    EXPECT_EQ(QDir(theme_store::themeDir("dusk")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral(".server.json"), QStringLiteral("theme.json")}));
    EXPECT_EQ(themesFolder(), QStringList({"dusk"}));
}

TEST_F(ThemeStoreTest, FailedInstallLeavesTheInstalledThemeAndNoStaging)
{
    struct Case {
        const char *id;
        const char *messageStart;
    };
    const Case cases[] = {
        {"dusk-bad", "校验失败（文件被改动过）：theme.json"},
        {"dusk-record", "写入文件失败："},
    };
    for (const Case &c : cases) {
        const QString dir = theme_store::themeDir(c.id);
        ASSERT_TRUE(QDir().mkpath(dir));
        QFile old(dir + "/theme.json");
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("{\"old\": true}");
        old.close();
        const auto result = install(theme(c.id));
        EXPECT_FALSE(result.first) << c.id;
        EXPECT_TRUE(result.second.startsWith(QString::fromUtf8(c.messageStart))) << result.second.toStdString();
        QFile kept(dir + "/theme.json");
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), QByteArray("{\"old\": true}"));
        EXPECT_FALSE(QFileInfo::exists(catalogue::stagingDir(catalogue::themeKind(), c.id)));
    }
}

// A download needs the names ".<id>.tmp" (its staging folder) and, where the
// folders cannot be exchanged, ".<id>.old" (the install it sets aside): what
// stands there goes only when the copies journal says a download of the
// program made it. Anything else there (made by hand, restored) stays, and
// the install fails naming it; the installed theme is kept.
TEST_F(ThemeStoreTest, ANameADownloadNeedsIsClearedOnlyOfWhatTheProgramMadeThere)
{
    const theme_store::ThemeInfo dusk = theme("dusk");
    ASSERT_TRUE(install(dusk).first);
    const QString staging = catalogue::stagingDir(catalogue::themeKind(), QStringLiteral("dusk"));
    const QString aside = staging.chopped(4) + QStringLiteral(".old");
    const QString taken = QStringLiteral("%1 已被占用：那里的内容不是本程序留下的，没有动它；请移走后重试。");
    dvtest::AppLogForTest log(dataRoot());
    for (bool refused : {false, true}) {
        SCOPED_TRACE(refused);
        catalogue::detail::setExchangeRefusedForTest(refused);
        const QString name = refused ? aside : staging;
        const std::string mine = (name + QStringLiteral("/mine.txt")).toStdString();
        ASSERT_TRUE(dvtest::writeFile(mine, "the user's"));
        const auto result = install(dusk);
        EXPECT_FALSE(result.first);
        EXPECT_EQ(result.second, taken.arg(name));
        EXPECT_EQ(dvtest::readFile(mine), "the user's");
        EXPECT_TRUE(theme_store::isInstalled(dusk));
        // (A download of this run made its staging folder there before: another entry now.)
        EXPECT_TRUE(log.has("[store] left alone " + name.toStdString() +
                            (refused ? ": no install of this program's noted it in its journal"
                                     : ": another entry than the one a download of the program made there")))
            << log.text();

        // Made by a download of a run cut off: cleared, and the install goes on.
        noteAsLeftByEarlierRun({name.toStdString()});
        const auto again = install(dusk);
        ASSERT_TRUE(again.first) << again.second.toStdString();
        EXPECT_EQ(themesFolder(), QStringList({"dusk"}));
        EXPECT_TRUE(log.has("[store] removed " + name.toStdString() + ": "));
    }
}

TEST_F(ThemeStoreTest, UpdateNeedsInstallRecordAndNewerVersion)
{
    theme_store::ThemeInfo dusk = theme("dusk");
    EXPECT_FALSE(theme_store::hasUpdate(dusk)); // not installed
    ASSERT_TRUE(install(dusk).first);
    EXPECT_FALSE(theme_store::hasUpdate(dusk)); // same version

    struct Case {
        const char *record; // null: no record file
        const char *catalogue;
        bool update;
    };
    const Case cases[] = {
        {R"({"version": "1.1"})", "1.2", true},
        {R"({"version": " 1.1 "})", "1.2", true},
        {R"({"version": "1.2.0.0"})", "1.2", false},
        {R"({"version": "1.9"})", "1.10", true},
        {R"({"other": "1.1"})", "1.2", false},
        {R"({"version": 1.1})", "1.2", false},
        {"not json", "1.2", false},
        {nullptr, "1.2", false},
        {R"({"version": "1.1"})", "", false},
    };
    const QString recordPath = theme_store::themeDir("dusk") + "/.server.json";
    for (const Case &c : cases) {
        QFile::remove(recordPath);
        if (c.record) {
            QFile file(recordPath);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.record);
        }
        dusk.version = QString::fromLatin1(c.catalogue);
        EXPECT_EQ(theme_store::hasUpdate(dusk), c.update) << (c.record ? c.record : "(none)") << " " << c.catalogue;
    }
    // Installed files that no longer match their sizes: not installed, no update.
    writeRecord("dusk", QJsonObject{{"version", "1.0"}});
    QFile file(theme_store::themeDir("dusk") + "/theme.json");
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write("  ");
    file.close();
    dusk.version = QStringLiteral("2.0");
    EXPECT_FALSE(theme_store::hasUpdate(dusk));
}

} // namespace
