// What a store download cut off in an earlier run left beside the installed
// entries, cleared at the next start.
#include "dovrel/settings/stores/CatalogueStore.h"

#include "support/NfsLikeLock.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

class CatalogueLeftoversTest : public dvtest::TempEnvTest {};

QStringList entriesOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

TEST_F(CatalogueLeftoversTest, StartClearsCutOffDownloadsAndPutsBackAnInstallSetAside)
{
    const QString root = QString::fromStdString(env().path("themes/x")).chopped(2);
    const auto make = [&](const QString &rel, const char *data) {
        ASSERT_TRUE(dvtest::writeFile((root + QLatin1Char('/') + rel).toStdString(), data));
    };
    make(QStringLiteral(".cut.tmp/theme.json"), "half");      // a download cut off
    make(QStringLiteral(".busy.tmp/theme.json"), "running");  // a download of this run
    make(QStringLiteral("busy/theme.json"), "installed");
    make(QStringLiteral(".swapped.old/theme.json"), "old");    // cut off between the swap's two renames
    make(QStringLiteral(".done.old/theme.json"), "old");       // cut off before the old install went
    make(QStringLiteral("done/theme.json"), "new");
    make(QStringLiteral("plain/theme.json"), "untouched");
    make(QStringLiteral(".hidden.txt"), "a file, not a staging folder");
    const int held = ::open(QFile::encodeName(root + QStringLiteral("/.busy.tmp")).constData(),
                            O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    EXPECT_EQ(catalogue::removeCatalogueLeftovers(root), 3);
    EXPECT_EQ(entriesOf(root), (QStringList{QStringLiteral(".busy.tmp"), QStringLiteral(".hidden.txt"),
                                            QStringLiteral("busy"), QStringLiteral("done"), QStringLiteral("plain"),
                                            QStringLiteral("swapped")}));
    EXPECT_EQ(dvtest::readFile((root + QStringLiteral("/swapped/theme.json")).toStdString()), "old");
    EXPECT_EQ(dvtest::readFile((root + QStringLiteral("/done/theme.json")).toStdString()), "new");
    EXPECT_EQ(dvtest::readFile((root + QStringLiteral("/.busy.tmp/theme.json")).toStdString()), "running");
    ::close(held);
    EXPECT_EQ(catalogue::removeCatalogueLeftovers(root), 1);
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/.busy.tmp")));
}

// Where a folder takes no exclusive lock (NFS), a download of this run holds
// its staging folder through a file inside it, and the start's sweep still
// tells it from one cut off.
TEST_F(CatalogueLeftoversTest, ADownloadOfThisRunIsToldApartWhereAFolderTakesNoLock)
{
    const dvtest::NfsLikeLocks nfs;
    const QString root = QString::fromStdString(env().path("themes/x")).chopped(2);
    ASSERT_TRUE(dvtest::writeFile((root + QStringLiteral("/.cut.tmp/theme.json")).toStdString(), "half"));
    ASSERT_TRUE(dvtest::writeFile((root + QStringLiteral("/.busy.tmp/theme.json")).toStdString(), "running"));
    const int busy = ::open(QFile::encodeName(root + QStringLiteral("/.busy.tmp")).constData(),
                            O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(busy, 0);
    platform::FolderHold hold;
    ASSERT_TRUE(hold.take(busy));
    EXPECT_TRUE(hold.byHoldFile());
    EXPECT_EQ(catalogue::removeCatalogueLeftovers(root), 1);
    EXPECT_EQ(entriesOf(root), QStringList{QStringLiteral(".busy.tmp")});
    hold.release();
    ::close(busy);
    EXPECT_EQ(entriesOf(root + QStringLiteral("/.busy.tmp")), QStringList{QStringLiteral("theme.json")});
    EXPECT_EQ(catalogue::removeCatalogueLeftovers(root), 1);
}
