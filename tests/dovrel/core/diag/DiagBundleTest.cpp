/*
 * Builds diagnostic bundles from files laid out under a temporary root and checks the archive that
 * comes out. A test fills the root, starts logging there, lets createDiagBundle pack it and reads
 * the result back through Python's zipfile, so an independent reader judges the format. Size
 * budget, clearing of old bundles and error text are checked the same way, through files on disk.
 * The checksum, the blanking of secrets and the adding of a single file are called directly,
 * without an archive.
 */
#include "dovrel/core/diag/DiagBundle.h"
#include "dovrel/core/diag/DiagLog.h"

#include "support/ChildProcess.h"
#include "support/TestEnv.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>
#include <map>
#include <sstream>

namespace {

// Reads an archive with Python's zipfile module: tests it, then prints one
// line per member "name|y-m-d h:m:s|method|flags|size" and each member's data
// after a "--- name" line.
const char *const kZipDump = R"PY(
import sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
bad = z.testzip()
if bad is not None:
    print("BAD", bad); sys.exit(3)
for i in z.infolist():
    d = i.date_time
    print("%s|%04d-%02d-%02d %02d:%02d:%02d|%d|%d|%d" % ((i.filename,) + d + (i.compress_type, i.flag_bits, i.file_size)))
for i in z.infolist():
    if not i.filename.endswith(".log") and not i.filename.endswith(".old"):
        print("--- " + i.filename)
        sys.stdout.write(z.read(i).decode("utf-8"))
)PY";

// What the Python dump printed, split up. Look at ok before using at() on the maps: after a failed
// dump they may be empty and at() would throw.
struct ZipListing {
    bool ok = false;
    std::map<std::string, std::string> meta; // name -> "date|method|flags|size"
    std::map<std::string, std::string> data; // non-log member -> content
    // Member names in archive order, which the sorted maps lose.
    std::vector<std::string> order;
};

// Parses the dump in two phases: until the first "--- " line every line describes a member, after
// it lines are content. A content line that itself starts with "--- " would be taken for a new
// member.
ZipListing readZip(const std::string &path)
{
    ZipListing listing;
    const dvtest::ChildResult result = dvtest::runChild("/usr/bin/python3", {"-c", kZipDump, path});
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot stand in a
    // function that returns one. The caller learns of the failure through ok.
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    listing.ok = result.exitCode == 0;
    std::istringstream in(result.out);
    std::string current;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("--- ", 0) == 0) {
            current = line.substr(4);
            // Creates the entry at once, so an empty member is present with empty content rather
            // than absent.
            listing.data[current];
        } else if (!current.empty()) {
            // getline drops the line end, so it is put back. Printed members have to end in a
            // newline, or the next "--- " header would be glued to their last line.
            listing.data[current] += line + "\n";
        } else {
            // Splits at the first bar only: "a.txt|1980-01-01 00:00:00|0|2048|5" gives the key
            // "a.txt" and keeps the other four fields together.
            const std::size_t bar = line.find('|');
            listing.order.push_back(line.substr(0, bar));
            listing.meta[line.substr(0, bar)] = line.substr(bar + 1);
        }
    }
    return listing;
}

class DiagBundleTest : public dvtest::TempEnvTest {
protected:
    void SetUp() override
    {
        TempEnvTest::SetUp();
        root = env().root() + "/Dovrel";
        QDir().mkpath(QString::fromStdString(root));
    }
    void TearDown() override
    {
        // Logging works inside root, so it is stopped before the base class takes the environment
        // down.
        shutdownDiagnostics();
        TempEnvTest::TearDown();
    }
    // Not part of SetUp, because some tests must set DOVREL_DIAG before logging starts.
    void init() { initDiagnostics(QString::fromStdString(root)); }

    std::string root;
};

TEST(Crc32Test, MatchesTheZipCheckValue)
{
    EXPECT_EQ(crc32Of(QByteArray("123456789")), 0xCBF43926u);
    EXPECT_EQ(crc32Of(QByteArray()), 0u);
    EXPECT_EQ(crc32Of(QByteArray("a")), 0xE8B7BE43u);
}

TEST_F(DiagBundleTest, BundleHoldsLogsMetaFilesAndInfoInAStandardZip)
{
    init();
    diagLog(DiagCategory::Config, QStringLiteral("[config] a line"));
    // Lines are queued for a writer; the flush makes sure config.log is on disk before the bundle
    // is made.
    flushDiagLog();
    dvtest::writeFile(root + "/startup.log", "=== trace ===\n");
    dvtest::writeFile(root + "/dvconfig.dat",
                      "[feedback]\nurl=https://relay.invalid/feedback\nsecret=abc123\n"
                      "[update]\ncid=client-42\nchannel=stable\n[settings]\nhootkey\\hot_news=Ctrl+Shift+S\n");
    dvtest::writeFile(root + "/config-dir.txt", "root\n");
    dvtest::writeFile(root + "/data/sysinfo(主屏).json", "{}\n");

    // Starts non-empty to show that a successful call clears the text.
    QString error = QStringLiteral("stale");
    // The test does not create the "out" folder itself.
    const std::string out = env().root() + "/out/b.zip";
    const QString path = createDiagBundle(&error, QString::fromStdString(out));
    EXPECT_EQ(path.toStdString(), out);
    EXPECT_TRUE(error.isEmpty());

    const ZipListing zip = readZip(out);
    ASSERT_TRUE(zip.ok);
    // The test writes nothing to ui.log; that file comes from the start line that logging adds on
    // its own.
    for (const char *name : {"diag/config.log", "diag/ui.log", "meta/startup.log", "meta/dvconfig.dat",
                             "meta/config-dir.txt", "meta/data/sysinfo(主屏).json", "bundle-info.txt"}) {
        ASSERT_EQ(zip.meta.count(name), 1u) << name;
        // A prefix match that leaves only the size open: fixed date, method 0 (stored) and flags
        // 2048, which is bit 11, the mark for UTF-8 names that the non-ASCII sysinfo name needs.
        EXPECT_EQ(zip.meta.at(name).rfind("1980-01-01 00:00:00|0|2048|", 0), 0u) << name << " " << zip.meta.at(name);
    }
    EXPECT_EQ(zip.order.back(), "bundle-info.txt");
    // No such file was written, and a missing one is left out rather than added empty.
    EXPECT_EQ(zip.meta.count("meta/startup-prev.log"), 0u);

    // Secrets and client ids are blanked; everything else is kept.
    EXPECT_EQ(zip.data.at("meta/dvconfig.dat"),
              "[feedback]\nurl=https://relay.invalid/feedback\nsecret=\n"
              "[update]\ncid=\nchannel=stable\n[settings]\nhootkey\\hot_news=Ctrl+Shift+S\n");

    const std::string info = zip.data.at("bundle-info.txt");
    // Values the test knows are matched up to their line end, so a longer path would fail; for
    // product, os and created only the key is required.
    for (const std::string &prefix : std::vector<std::string>{"product=", "exe=/", "config_root=" + root + "\n", "diag_dir=" + root + "/diag\n",
                                      std::string("qt=") + qVersion() + "\n", "os=", "created="}) {
        EXPECT_NE(info.find(prefix), std::string::npos) << prefix << "\n" << info;
    }
    EXPECT_EQ(info.find("skipped_too_big"), std::string::npos);
}

// Secrets are found wherever the settings store finds them: in a value over
// several lines, under an escaped name, in a file with CR line ends.
TEST(BlankSecretSettingsTest, BlanksEverySecretTheStoreReads)
{
    // In turn: a quoted value running over a line end, CR line ends, "c%69d" which decodes to
    // "cid", a backslash joining two lines, and a key with blanks around the equals sign. Text
    // after a semicolon is a comment and stays, even "token=kept".
    const struct {
        const char *text;
        const char *blanked;
    } rows[] = {
        {"[a]\ntoken=\"one\ntwo\"\nx=1\n", "[a]\ntoken=\nx=1\n"},
        {"[a]\rsecret=s\rx=1\r", "[a]\rsecret=\rx=1\r"},
        {"[update]\r\nc%69d=client\r\nx=1\r\n", "[update]\r\nc%69d=\r\nx=1\r\n"},
        {"[a]\npassword=a\\\nb\nx=1 ; token=kept\n", "[a]\npassword=\nx=1 ; token=kept\n"},
        {"settings\\my_token = t ; note\n[b]\ncid=\n", "settings\\my_token =; note\n[b]\ncid=\n"},
    };
    for (const auto &row : rows) {
        EXPECT_EQ(blankSecretSettings(row.text), QByteArray(row.blanked)) << row.text;
    }
}

TEST_F(DiagBundleTest, EmptyDiagFolderStillGivesTheInfoMember)
{
    // With logging off no log files arise, so the info member is all that is left to pack.
    env().setVar("DOVREL_DIAG", "off");
    init();
    const std::string out = env().root() + "/empty.zip";
    ASSERT_FALSE(createDiagBundle(nullptr, QString::fromStdString(out)).isEmpty());
    const ZipListing zip = readZip(out);
    EXPECT_EQ(zip.order, std::vector<std::string>{"bundle-info.txt"});
}

TEST_F(DiagBundleTest, LogsBeyondTheBudgetAreListedAsSkipped)
{
    env().setVar("DOVREL_DIAG", "0");
    init();
    // 40 MiB and 30 MiB make 70 MiB, too much together, while one alone fits. Logging is off, so
    // no other log takes part in the sum.
    dvtest::writeFile(root + "/diag/a.log", std::string(40u << 20, 'a'));
    dvtest::writeFile(root + "/diag/b.log", std::string(30u << 20, 'b'));
    const std::string out = env().root() + "/big.zip";
    ASSERT_FALSE(createDiagBundle(nullptr, QString::fromStdString(out)).isEmpty());
    const ZipListing zip = readZip(out);
    const bool hasA = zip.meta.count("diag/a.log") == 1;
    const bool hasB = zip.meta.count("diag/b.log") == 1;
    // Which of the two wins is left open; the check below follows whichever was packed.
    EXPECT_NE(hasA, hasB) << "exactly one of the two fits";
    const std::string info = zip.data.at("bundle-info.txt");
    EXPECT_NE(info.find(hasA ? "skipped_too_big=b.log\n" : "skipped_too_big=a.log\n"), std::string::npos) << info;
}

TEST_F(DiagBundleTest, DefaultPlaceKeepsFiveNewestOfAtMostThirtyDays)
{
    init();
    const QString bundles = QString::fromStdString(root + "/diag/bundles");
    QDir().mkpath(bundles);
    const QDateTime now = QDateTime::currentDateTime();
    // Sets the time after writing, since writing would refresh it. ASSERT leaves only the lambda,
    // not the test.
    const auto make = [&](const QString &name, const QDateTime &modified) {
        const QString path = bundles + QLatin1Char('/') + name;
        dvtest::writeFile(path.toStdString(), "x");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
    };
    for (int i = 1; i <= 6; ++i) {
        // old-1 is one hour old, old-6 six hours. The new bundle counts towards the five, so old-1
        // to old-4 stay and old-5 and old-6 go.
        make(QStringLiteral("old-%1.zip").arg(i), now.addSecs(-3600 * i));
    }
    // Far past 30 days, yet it must survive: the clean-up touches bundles only.
    make(QStringLiteral("notes.txt"), now.addDays(-90));

    const QString path = createDiagBundle();
    ASSERT_FALSE(path.isEmpty());
    EXPECT_TRUE(QFileInfo(path).fileName().startsWith(QStringLiteral("dvdiag-")));
    EXPECT_EQ(QFileInfo(path).absolutePath(), bundles);
    EXPECT_EQ(QDir(bundles).entryList({QStringLiteral("*.zip")}, QDir::Files, QDir::Name),
              (QStringList{QFileInfo(path).fileName(), QStringLiteral("old-1.zip"), QStringLiteral("old-2.zip"),
                           QStringLiteral("old-3.zip"), QStringLiteral("old-4.zip")}));
    EXPECT_TRUE(QFileInfo::exists(bundles + QStringLiteral("/notes.txt")));

    // A bundle older than 30 days goes even when it is among the five newest.
    for (const QString &name : QDir(bundles).entryList({QStringLiteral("*.zip")}, QDir::Files)) {
        QFile::remove(bundles + QLatin1Char('/') + name);
    }
    // Three bundles in all stay below the limit of five, so only age can remove this one.
    make(QStringLiteral("month.zip"), now.addDays(-31));
    make(QStringLiteral("day.zip"), now.addDays(-1));
    const QString second = createDiagBundle();
    EXPECT_EQ(QDir(bundles).entryList({QStringLiteral("*.zip")}, QDir::Files, QDir::Name),
              (QStringList{QStringLiteral("day.zip"), QFileInfo(second).fileName()}));
}

TEST_F(DiagBundleTest, UnwritableTargetReportsTheError)
{
    init();
    // A regular file stands where the target needs a folder, so creation fails whatever
    // permissions the test runs with.
    dvtest::writeFile(env().root() + "/plain", "file");
    const QString target = QString::fromStdString(env().root() + "/plain/out.zip");
    QString error;
    EXPECT_TRUE(createDiagBundle(&error, target).isEmpty());
    EXPECT_EQ(error, QStringLiteral("写入诊断包失败：") + target);
}

TEST_F(DiagBundleTest, MissingFileIsNotAdded)
{
    BundleEntries entries;
    // A missing file gives false and leaves the list untouched, with no empty member in its place.
    EXPECT_FALSE(addBundleFile(entries, QString::fromStdString(env().root() + "/missing"), QStringLiteral("x")));
    EXPECT_TRUE(entries.empty());
}

} // namespace
