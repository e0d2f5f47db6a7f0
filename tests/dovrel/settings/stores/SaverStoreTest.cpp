// The screen-saver preset catalogue against fixture catalogues served on the
// loopback: index rules, base address, GET messages, covers, downloads with
// their checks, the staging install and a store destroyed mid-way.
#include "dovrel/core/diag/DiagLog.h"
#include "dovrel/settings/SettingsThreads.h"
#include "dovrel/settings/stores/SaverStore.h"

#include "CatalogueStoreTestSupport.h"
#include "support/QtTestPaths.h"
#include "support/QtWait.h"

#include <QFileInfo>
#include <QTranslator>

namespace {


// Exercises the preset catalogue from index parsing to installed files. Index documents go
// straight into parseIndex, while listings and downloads go through a Store, whose callbacks
// arrive while the test pumps the event loop. Callbacks write into shared results, and the tests
// check these together with the folders on disk and the requests the server counted. Most
// downloads start from a preset that the fixture index describes, and a test changes what the
// server says about one path with answer() before it starts the request.
struct SaverListResult {
    // Tells a reported failure from no report at all, since ok is false in both cases.
    bool called = false;
    bool ok = false;
    QVector<saver_store::Preset> presets;
    QString error;
};

struct SaverDownloadResult {
    bool called = false;
    bool ok = false;
    QString error;
    // The (done, total) pairs in the order they were reported.
    QList<QPair<int, int>> progress;
};

class SaverStoreTest : public storetest::CatalogueTest {
protected:
    // Parses the fixture index directly, without a Store, and does so anew on each call, so a test
    // may change its copy freely. The check is an EXPECT because a fatal gtest assertion cannot be
    // used in a function that returns a value.
    QVector<saver_store::Preset> fixturePresets()
    {
        QVector<saver_store::Preset> presets;
        QString error;
        EXPECT_TRUE(saver_store::parseIndex(storetest::fixtureBytes(QStringLiteral("glimra/index.json")), &presets,
                                            &error))
            << error.toStdString();
        return presets;
    }

    // An unknown id marks the test as failed but does not stop it: the caller goes on with a
    // default preset.
    saver_store::Preset preset(const QString &id)
    {
        for (const saver_store::Preset &p : fixturePresets()) {
            if (p.id == id) {
                return p;
            }
        }
        ADD_FAILURE() << "no preset " << id.toStdString();
        return saver_store::Preset();
    }

    // Runs one download and pumps events until its final callback. The result is shared with the
    // callbacks rather than captured by reference, because after a timed-out wait they could still
    // run when this function has returned. A timeout fails the test and gives back ok == false.
    SaverDownloadResult download(saver_store::Store &store, const saver_store::Preset &p)
    {
        auto result = std::make_shared<SaverDownloadResult>();
        store.downloadPreset(
            p, [result](int done, int total) { result->progress.append(qMakePair(done, total)); },
            [result](bool ok, const QString &error) {
                result->called = true;
                result->ok = ok;
                result->error = error;
            });
        EXPECT_TRUE(dvtest::waitWithEvents([result] { return result->called; }));
        return *result;
    }
};

// Presets whose files cannot be installed, such as "bad-hash" and "missing", still belong in the
// list: parsing looks at the document alone, and their faults show only on download.
TEST_F(SaverStoreTest, IndexKeepsOnlyUsableEntriesWithTheirDefaults)
{
    const QVector<saver_store::Preset> presets = fixturePresets();
    QStringList ids;
    for (const saver_store::Preset &p : presets) {
        ids << p.id;
    }
    // The order counts too, as the lookups below go by position.
    EXPECT_EQ(ids, QStringList({"aurora", "plain", "bad-size", "bad-hash", "no-entry", "missing"}));

    const saver_store::Preset aurora = presets.at(0);
    EXPECT_EQ(aurora.version, QStringLiteral(" 1.0 ")); // not trimmed here
    EXPECT_EQ(aurora.entry, QStringLiteral("index.html"));
    ASSERT_EQ(aurora.files.size(), 2); // the escaping path is dropped
    // Compares the hash with its own lower-case form, so the digest need not be repeated here.
    EXPECT_EQ(aurora.files.at(0).sha256, aurora.files.at(0).sha256.toLower());
    // The expected size is read from the fixture on disk, so a change to app.js needs its size in
    // the index changed as well.
    EXPECT_EQ(aurora.files.at(1).size, QFileInfo(storetest::fixtureRoot() + "/glimra/aurora/js/app.js").size());

    const saver_store::Preset plain = presets.at(1);
    EXPECT_EQ(plain.entry, QStringLiteral("index.html")); // empty entry: the default
    EXPECT_EQ(plain.files.at(0).size, 0);                 // a string is no size
    EXPECT_TRUE(plain.files.at(0).sha256.isEmpty());      // a number is no hash
    EXPECT_EQ(plain.cover, QStringLiteral("../outside.png")); // kept, never fetched
}

TEST_F(SaverStoreTest, IndexFailuresTable)
{
    struct Case {
        const char *document;
        const char *messageStart;
    };
    // Only the start of each message is compared, because a parse failure adds its detail after
    // the colon. The last two rows show that "presets" must be an array and that an entry without
    // files is not usable.
    const Case cases[] = {
        {"not json", "资源清单解析失败："},
        {"[1, 2]", "资源清单解析失败：文档不是 JSON 对象"}, // parses, but is no object
        {"{}", "资源清单里没有可用的屏保"},
        {R"({"presets": {"id": "a"}})", "资源清单里没有可用的屏保"},
        {R"({"presets": [{"id": "a", "name": "A", "files": []}]})", "资源清单里没有可用的屏保"},
    };
    for (const Case &c : cases) {
        QVector<saver_store::Preset> presets(1);
        // Starts with an old text, so a call that fails without setting the error does not pass.
        QString error = QStringLiteral("old");
        EXPECT_FALSE(saver_store::parseIndex(QByteArray(c.document), &presets, &error)) << c.document;
        EXPECT_TRUE(error.startsWith(QString::fromUtf8(c.messageStart))) << error.toStdString();
    }
    QVector<saver_store::Preset> kept(1);
    // Also covers a null error pointer on the failing path.
    saver_store::parseIndex("not json", &kept, nullptr);
    EXPECT_EQ(kept.size(), 1); // an unparseable document leaves the list alone
}

TEST_F(SaverStoreTest, StorePathAndIdChecks)
{
    const QStringList safe = {"a", "a/b.html", ".hidden", "x.y"};
    // Two dots are refused anywhere, even in "a..b", where they do not name a parent folder.
    const QStringList unsafe = {"", ".", "/a", "a\\b", "c:d", "..", "a/../b", "a..b"};
    for (const QString &p : safe) {
        EXPECT_TRUE(saver_store::isSafeStorePath(p)) << p.toStdString();
    }
    for (const QString &p : unsafe) {
        EXPECT_FALSE(saver_store::isSafeStorePath(p)) << p.toStdString();
    }
    // Ids are held to more than paths: ".hidden" passes above as a path, but ".x" is no id.
    // "covers" is taken by the folder of cover images, which stands beside the preset folders.
    for (const QString &id : {QStringLiteral("covers"), QStringLiteral(".x"), QStringLiteral("a/b")}) {
        EXPECT_FALSE(catalogue::isSafeStoreId(id)) << id.toStdString();
    }
}

TEST_F(SaverStoreTest, BaseAddressIsTrimmedAndFallsBack)
{
    // Plain http is accepted here because the host is the loopback; the same scheme is refused for
    // mirror.example below.
    setBase(QStringLiteral("  http://127.0.0.1:8080/cat///  "));
    EXPECT_EQ(saver_store::baseUrl(), QStringLiteral("http://127.0.0.1:8080/cat"));
    EXPECT_EQ(saver_store::fileUrl("aurora", "js/app.js"),
              QStringLiteral("http://127.0.0.1:8080/cat/glimra/aurora/js/app.js"));
    setBase(QStringLiteral("https://mirror.example/"));
    EXPECT_EQ(saver_store::baseUrl(), QStringLiteral("https://mirror.example"));

    // The variable counts only when the configured address is blank or refused, and its trailing
    // slashes are cut in the same way. The loopback host does not help an ftp address.
    env().setVar("DOVREL_STORE_BASE_URL", "https://fallback.example//");
    for (const char *refused : {"   ", "http://mirror.example", "ftp://127.0.0.1", "file:///tmp"}) {
        setBase(QString::fromLatin1(refused));
        EXPECT_EQ(saver_store::baseUrl(), QStringLiteral("https://fallback.example")) << refused;
    }
    // With neither address given, a built-in one remains. Only its scheme is checked, so the
    // address itself can change without touching this test.
    env().unsetVar("DOVREL_STORE_BASE_URL");
    setBase(QString());
    EXPECT_TRUE(saver_store::baseUrl().startsWith(QLatin1String("https://")));
}

// A failed GET says its cause in the interface language; the address, the
// status and the transfer library's own English wording go to the log only.
TEST_F(SaverStoreTest, GetFailureSaysItsCauseAndLogsTheDetails)
{
    // Listening first yields a port that was free, and closing it again leaves an address where
    // the connection fails before any HTTP status exists.
    int port = 0;
    const int fd = dvtest::listenOnLoopback(port);
    ::close(fd); // nothing listens there any more
    struct Case {
        const char *why;
        QString url;
        const char *chinese;
        const char *english;
        const char *logged; // in the log line besides the address
    };
    const Case cases[] = {
        {"not found", QString::fromStdString(server_->url("/glimra/none.json")), "服务器返回错误（HTTP 404），请稍后重试。",
         "The server answered with an error (HTTP 404). Please try again later.", "status=404"},
        {"no server", QStringLiteral("http://127.0.0.1:%1/x").arg(port), "无法连接服务器，请检查网络连接后重试。",
         "Cannot reach the server. Please check the network connection and try again.", "status=0"},
    };
    initDiagnostics(dataRoot());
    QTranslator translator;
    // Chinese goes first because it is the wording without a translator; the translator installed
    // in the second round stays for all of its cases.
    for (const bool english : {false, true}) {
        if (english) {
            ASSERT_TRUE(translator.load(dvtest::qBinDir() + QStringLiteral("/translations/dovrel_en.qm")));
            ASSERT_TRUE(QCoreApplication::installTranslator(&translator));
        }
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.why) + (english ? " (English)" : ""));
            // Shows that a failed GET leaves the caller's buffer alone, even when the server did
            // answer, as with the 404.
            QByteArray body = "untouched";
            QString error;
            EXPECT_FALSE(saver_store::httpGet(c.url, &body, &error));
            EXPECT_EQ(body, QByteArray("untouched"));
            EXPECT_EQ(error, QString::fromUtf8(english ? c.english : c.chinese));
            // "HTTP 0" would be a status shown for a server that never answered; the expected
            // "HTTP 404" does not contain it.
            for (const char *raw : {"HTTP 0", "[", "127.0.0.1", "port", "Couldn't connect", "Failed to connect"}) {
                EXPECT_FALSE(error.contains(QLatin1String(raw))) << raw;
            }
            // The file is read right after, so pending log lines must be written out first.
            flushDiagLog();
            QFile appLog(diagDir() + QStringLiteral("/app.log"));
            ASSERT_TRUE(appLog.open(QIODevice::ReadOnly));
            const QString log = QString::fromUtf8(appLog.readAll());
            // Without a matching line value(0) gives an empty string, and the check below fails
            // and prints the whole log.
            const QString line = log.split(QLatin1Char('\n')).filter(c.url).value(0);
            EXPECT_TRUE(line.contains(QLatin1String(c.logged))) << log.toStdString();
            if (QLatin1String(c.logged) == QLatin1String("status=0")) {
                // The first letter is left out so that "connect" and "Connection" both match.
                EXPECT_TRUE(line.contains(QLatin1String("onnect"))) << "the transfer's own text is kept for the log";
            }
        }
    }
    // Other tests compare Chinese messages, so the translator must not stay installed.
    QCoreApplication::removeTranslator(&translator);
    shutdownDiagnostics();
}

TEST_F(SaverStoreTest, ListingFetchesEachCoverOnce)
{
    auto result = std::make_shared<SaverListResult>();
    // Each call uses a new Store, so a cover that is fetched only once must have been found on
    // disk, not in a store's memory.
    auto fetch = [&]() {
        result->called = false;
        saver_store::Store store;
        store.fetchPresets([result](bool ok, const QVector<saver_store::Preset> &presets, const QString &error) {
            result->called = true;
            result->ok = ok;
            result->presets = presets;
            result->error = error;
        });
        // A fatal assertion here leaves only the lambda, not the test.
        ASSERT_TRUE(dvtest::waitWithEvents([result] { return result->called; }));
    };
    fetch();
    EXPECT_TRUE(result->ok) << result->error.toStdString();
    EXPECT_EQ(result->presets.size(), 6);
    QFile cover(saver_store::coverPath("aurora"));
    ASSERT_TRUE(cover.open(QIODevice::ReadOnly));
    EXPECT_EQ(cover.readAll(), storetest::fixtureBytes("glimra/covers/aurora.png"));
    fetch();
    // The index is asked for on every listing, unlike the cover.
    EXPECT_EQ(hits("/glimra/index.json"), 2);
    EXPECT_EQ(hits("/glimra/covers/aurora.png"), 1);
    EXPECT_EQ(hits("/glimra/../outside.png"), 0);

    answer("/glimra/index.json", 500, "down");
    fetch();
    EXPECT_FALSE(result->ok);
    // The earlier listing left six presets in the result, so an empty list must come from the
    // failing callback.
    EXPECT_TRUE(result->presets.isEmpty());
    EXPECT_EQ(result->error, QStringLiteral("服务器返回错误（HTTP 500），请稍后重试。"));
}

TEST_F(SaverStoreTest, DestroyedStorePostsNothing)
{
    answer("/glimra/index.json", 200, storetest::fixtureBytes("glimra/index.json"), 300);
    answer("/glimra/aurora/index.html", 200, storetest::fixtureBytes("glimra/aurora/index.html"), 300);
    // Shared, because a callback that wrongly came after the block would still need a valid
    // counter.
    auto calls = std::make_shared<int>(0);
    {
        // The block ends with both requests just started, which destroys the store while they are
        // under way.
        saver_store::Store store;
        store.fetchPresets([calls](bool, const QVector<saver_store::Preset> &, const QString &) { ++*calls; });
        store.downloadPreset(
            preset("aurora"), [calls](int, int) { ++*calls; }, [calls](bool, const QString &) { ++*calls; });
    }
    ASSERT_TRUE(dvtest::waitWithEvents([] { return catalogue::detail::runningWorkers() == 0; }));
    // One more round of events delivers whatever a worker may have posted before it ended; without
    // it a count of zero could mean a callback still in the queue.
    QCoreApplication::processEvents();
    EXPECT_EQ(*calls, 0);
    // The cut-short download is discarded, nothing half-installed.
    EXPECT_FALSE(QFileInfo::exists(saver_store::presetDir("aurora")));
    EXPECT_FALSE(QFileInfo::exists(catalogue::stagingDir(catalogue::saverKind(), "aurora")));
}

TEST_F(SaverStoreTest, QuittingCutsADownloadShortJoinsItAndInstallsNothing)
{
    answer("/glimra/aurora/index.html", 200, storetest::fixtureBytes("glimra/aurora/index.html"), 300);
    auto calls = std::make_shared<int>(0);
    saver_store::Store store; // still there: the program quits with the page open
    store.downloadPreset(
        preset("aurora"), [calls](int, int) { ++*calls; }, [calls](bool, const QString &) { ++*calls; });
    // No events are pumped before the worker count is read, so the call itself has to wait for the
    // download to end.
    EXPECT_TRUE(stopSettingsThreads(10000));
    EXPECT_EQ(catalogue::detail::runningWorkers(), 0); // joined, not merely told
    // The store is still alive and could receive a posted callback, so this round of events shows
    // that none was sent.
    QCoreApplication::processEvents();
    EXPECT_EQ(*calls, 0);
    EXPECT_FALSE(QFileInfo::exists(saver_store::presetDir("aurora")));
    EXPECT_FALSE(QFileInfo::exists(catalogue::stagingDir(catalogue::saverKind(), "aurora")));
}

TEST_F(SaverStoreTest, DownloadInstallsWithProgress)
{
    saver_store::Store store;
    const SaverDownloadResult result = download(store, preset("aurora"));
    EXPECT_TRUE(result.ok) << result.error.toStdString();
    // One report for each finished file, and aurora has two.
    EXPECT_EQ(result.progress, (QList<QPair<int, int>>{{1, 2}, {2, 2}}));
    EXPECT_TRUE(saver_store::isInstalled(preset("aurora")));
    QFile page(saver_store::presetDir("aurora") + "/js/app.js");
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    EXPECT_EQ(page.readAll(), storetest::fixtureBytes("glimra/aurora/js/app.js"));
    EXPECT_FALSE(QFileInfo::exists(catalogue::stagingDir(catalogue::saverKind(), "aurora")));
}

TEST_F(SaverStoreTest, DownloadFailuresTable)
{
    struct Case {
        const char *id;
        const char *message;
    };
    const Case cases[] = {
        {"bad-size", "文件大小不对：index.html"},
        {"bad-hash", "校验失败（文件被改动过）：index.html"},
        {"no-entry", "下载完成但缺少入口文件：start.html"},
    };
    // All three get the same page, and each fails at another check: the size, the hash, or the
    // entry file that is looked for once the files are in.
    for (const char *id : {"bad-size", "bad-hash", "no-entry"}) {
        answer(std::string("/glimra/") + id + "/index.html", 200, "<p>page</p>");
    }
    saver_store::Store store;
    for (const Case &c : cases) {
        const SaverDownloadResult result = download(store, preset(c.id));
        EXPECT_FALSE(result.ok) << c.id;
        EXPECT_EQ(result.error, QString::fromUtf8(c.message));
        EXPECT_FALSE(saver_store::isInstalled(preset(c.id)));
        EXPECT_FALSE(QFileInfo::exists(saver_store::presetDir(c.id))) << c.id;
    }
    // No answer is set for this one, so the server's own 404 ends the download with the same
    // message a plain GET gives.
    const SaverDownloadResult missing = download(store, preset("missing"));
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.error, QStringLiteral("服务器返回错误（HTTP 404），请稍后重试。"));
}

TEST_F(SaverStoreTest, FailedReinstallKeepsThePresetInUse)
{
    saver_store::Store store;
    ASSERT_TRUE(download(store, preset("aurora")).ok);
    // The changed script no longer matches the index, so the second download fails after a good
    // install is already in place.
    answer("/glimra/aurora/js/app.js", 200, "tampered;");
    const SaverDownloadResult again = download(store, preset("aurora"));
    EXPECT_FALSE(again.ok);
    EXPECT_TRUE(saver_store::isInstalled(preset("aurora")));
    QFile page(saver_store::presetDir("aurora") + "/js/app.js");
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    // Reads the content as well, since isInstalled alone would not show that the old bytes are
    // still there.
    EXPECT_EQ(page.readAll(), storetest::fixtureBytes("glimra/aurora/js/app.js"));
}

TEST_F(SaverStoreTest, InstalledTestFollowsFilesAndSizes)
{
    saver_store::Store store;
    ASSERT_TRUE(download(store, preset("aurora")).ok);
    const saver_store::Preset aurora = preset("aurora");
    ASSERT_TRUE(saver_store::isInstalled(aurora));
    QFile file(saver_store::presetDir("aurora") + "/js/app.js");
    ASSERT_TRUE(file.open(QIODevice::Append));
    // One extra byte is enough to make the file differ from its listed size.
    file.write("x");
    file.close();
    EXPECT_FALSE(saver_store::isInstalled(aurora));
    saver_store::Preset unsized = aurora;
    // files[1] is js/app.js, the file just changed. A size of 0 means none is known, so its length
    // is no longer compared and the preset counts as installed again.
    unsized.files[1].size = 0;
    EXPECT_TRUE(saver_store::isInstalled(unsized));
    // Without an id nothing counts as installed, although the file list is the one that has just
    // passed.
    unsized.id.clear();
    EXPECT_FALSE(saver_store::isInstalled(unsized));
}

} // namespace
