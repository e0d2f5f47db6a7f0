// What a store download cut off in an earlier run left beside the installed
// entries, cleared at the next start as the copies journal allows.
#include "dovrel/settings/stores/CatalogueStore.h"

#include "CatalogueStoreTestSupport.h"

#include "dovrel/core/data/DataRoot.h"
#include "platform/fs/EntryHold.h"
#include "platform/fs/HiddenCopy.h"
#include "support/AppLogForTest.h"
#include "support/MadeJournal.h"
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

class CatalogueLeftoversTest : public storetest::LeftoversTest {
};

QStringList entriesOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

// What downloads of a run cut off made and noted goes (a staging folder), or
// comes back (an install set aside when its entry has no folder); a staging
// folder a download of this run holds stays until it is let go. A staging or
// set-aside name that no download noted (made by hand, restored from a
// backup), one whose noted folder was replaced, and a link stay and are told
// in the app log, with every removal.
TEST_F(CatalogueLeftoversTest, StartClearsCutOffDownloadsAndPutsBackAnInstallSetAside)
{
    const QString root = QString::fromStdString(env().path("themes/x")).chopped(2);
    const auto path = [&](const char *rel) { return (root + QLatin1Char('/') + QLatin1String(rel)).toStdString(); };
    const auto make = [&](const char *rel, const char *data) { ASSERT_TRUE(dvtest::writeFile(path(rel), data)); };
    make(".cut.tmp/theme.json", "half");      // a download cut off
    make(".busy.tmp/theme.json", "running");  // a download of this run
    make("busy/theme.json", "installed");
    make(".swapped.old/theme.json", "old");   // cut off between the swap's two renames
    make(".done.old/theme.json", "old");      // cut off before the old install went
    make("done/theme.json", "new");
    make("plain/theme.json", "untouched");
    make(".hidden.txt", "a file, not a staging folder");
    make(".byhand.tmp/theme.json", "the user's");        // no download made it
    make(".restored.old/theme.json", "from a backup");   // no swap set it aside
    make(".again.tmp/theme.json", "half");               // noted, then replaced
    make("elsewhere/theme.json", "a link's aim");
    ASSERT_EQ(::symlink(path("elsewhere").c_str(), path(".link.tmp").c_str()), 0);
    dvtest::noteAsLeftByCutOffRun(journal_, {path(".cut.tmp"), path(".busy.tmp"), path(".swapped.old"),
                                             path(".done.old"), path(".again.tmp")});
    ASSERT_TRUE(QDir().rename(root + QStringLiteral("/.again.tmp"), root + QStringLiteral("/gone")));
    make(".again.tmp/theme.json", "another folder");
    const int held = ::open(path(".busy.tmp").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    dvtest::AppLogForTest log(dataRoot());
    EXPECT_EQ(catalogue::removeCatalogueLeftovers(root), 3);
    EXPECT_EQ(entriesOf(root),
              (QStringList{".again.tmp", ".busy.tmp", ".byhand.tmp", ".hidden.txt", ".link.tmp", ".restored.old",
                           "busy", "done", "elsewhere", "gone", "plain", "swapped"}));
    EXPECT_EQ(dvtest::readFile(path("swapped/theme.json")), "old");
    EXPECT_EQ(dvtest::readFile(path("done/theme.json")), "new");
    EXPECT_EQ(dvtest::readFile(path(".busy.tmp/theme.json")), "running");
    EXPECT_EQ(dvtest::readFile(path(".byhand.tmp/theme.json")), "the user's");
    EXPECT_EQ(dvtest::readFile(path(".restored.old/theme.json")), "from a backup");
    EXPECT_EQ(dvtest::readFile(path(".again.tmp/theme.json")), "another folder");
    EXPECT_EQ(dvtest::readFile(path("elsewhere/theme.json")), "a link's aim");
    const std::string text = log.text();
    for (const std::string &line :
         {"[store] removed " + path(".cut.tmp") + ": a download an earlier run left unfinished",
          "[store] removed " + path(".done.old") + ": an install an earlier run set aside, replaced since by " +
              path("done"),
          "[store] gave " + path(".swapped.old") + " its name " + path("swapped") + " back",
          "[store] left alone " + path(".byhand.tmp") + ": no download of this program's noted it in its journal",
          "[store] left alone " + path(".restored.old") + ": no install of this program's noted it in its journal",
          "[store] left alone " + path(".again.tmp") + ": another entry than the one a download of an earlier run "
                                                        "made there",
          "[store] left alone " + path(".link.tmp") + ": a link no download of this program's made"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    }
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
    const std::string cut = (root + QStringLiteral("/.cut.tmp")).toStdString();
    const std::string busyPath = (root + QStringLiteral("/.busy.tmp")).toStdString();
    ASSERT_TRUE(dvtest::writeFile(cut + "/theme.json", "half"));
    ASSERT_TRUE(dvtest::writeFile(busyPath + "/theme.json", "running"));
    dvtest::noteAsLeftByCutOffRun(journal_, {cut, busyPath});
    const int busy = ::open(busyPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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
