/*
 * Checks that shortcuts can be made, read back and repaired, and that an icon can be loaded from a
 * location string. The name of the file decides what createShortcutFile makes: a .desktop name
 * gives a launcher with arguments and a working folder, a name without a suffix gives a symbolic
 * link, and .lnk is refused. The tests work on real files and compare their bytes wherever a call
 * must leave them alone.
 */
#include "../../platform/LnkFixture.h"

#include "dovrel/items/shell/ShellShortcuts.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QImage>

#include <sys/stat.h>

namespace {

class ShellShortcutsTest : public dvtest::TempEnvTest {
protected:
    QString path(const std::string &rel) { return QString::fromStdString(env().path(rel)); }
};

TEST_F(ShellShortcutsTest, LauncherAndLinkRoundTrips)
{
    const QString prog = path("bin/tool");
    dvtest::writeFile(prog.toStdString(), "#!/bin/sh\n");
    ::chmod(prog.toUtf8().constData(), 0755);

    const QString launcher = path("desk/Tool.desktop");
    ASSERT_TRUE(createShortcutFile(prog, launcher, "说明", "-v \"x y\"", path("work")));
    // Starts at 1 so that the 0 expected below proves the call wrote it.
    std::uint32_t flags = 1;
    QString target;
    ASSERT_TRUE(readShortcutLinkInfo(launcher, flags, target));
    EXPECT_EQ(0u, flags);
    EXPECT_EQ(prog, target);
    EXPECT_FALSE(resolveShortcutPath(launcher, target)); // false: a target was obtained
    EXPECT_EQ(prog, target);

    const QString link = path("desk/tool link");
    // A symbolic link holds nothing but its target, so description, arguments and folder stay
    // empty.
    ASSERT_TRUE(createShortcutFile(prog, link, "", "", ""));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_FALSE(resolveShortcutPath(link, target));
    EXPECT_EQ(prog, target);
    // Replacing a link is fine; a link cannot carry arguments.
    ASSERT_TRUE(createShortcutFile(path("bin"), link, "", "", ""));
    // The link itself was replaced, not followed: it now points to the folder, and the program it
    // pointed to before is not written to.
    EXPECT_EQ(path("bin"), QFileInfo(link).symLinkTarget());
    EXPECT_FALSE(createShortcutFile(prog, path("desk/args link"), "", "-v", ""));

    // The return value is true on failure, and the target left over from the call before must be
    // cleared, or the caller would go on with a stale path.
    EXPECT_TRUE(resolveShortcutPath(path("desk/none.desktop"), target));
    EXPECT_TRUE(target.isEmpty());
}

TEST_F(ShellShortcutsTest, NeverOverwritesAFileThatIsNoShortcut)
{
    const QString file = path("desk/notes");
    dvtest::writeFile(file.toStdString(), "keep");
    EXPECT_FALSE(createShortcutFile(path("bin/tool"), file, "", "", ""));
    EXPECT_EQ("keep", dvtest::readFile(file.toStdString()));
    EXPECT_FALSE(createShortcutFile(path("bin/tool"), path("desk/Tool.lnk"), "", "", ""));
    // The refusal must come before anything is created, so that no empty .lnk stays on the
    // desktop.
    EXPECT_FALSE(QFileInfo::exists(path("desk/Tool.lnk")));
}

TEST_F(ShellShortcutsTest, WorkingFolderFilledInOnlyWhereItMakesSense)
{
    // The folder is taken from an absolute program path and written as Path: /opt/app/bin/run
    // gives /opt/app/bin, and /run gives the root, not an empty string. A Path already there is
    // kept, and a bare command or a web address has no folder to offer.
    const struct {
        const char *exec;
        const char *extra;
        bool fixed;
        const char *workingDir;
    } cases[] = {
        {"/opt/app/bin/run --go", "", true, "/opt/app/bin"},
        {"/run", "", true, "/"},
        {"/opt/app/run", "Path=/elsewhere\n", false, "/elsewhere"},
        {"run-on-path", "", false, ""},
        {"\"https://example.invalid/x\"", "", false, ""},
    };
    for (const auto &c : cases) {
        const std::string launcher = env().path("desk/Case.desktop");
        dvtest::writeFile(launcher, std::string("[Desktop Entry]\nType=Application\nExec=") + c.exec + "\n" + c.extra);
        const std::string before = dvtest::readFile(launcher);
        EXPECT_EQ(c.fixed, fixShortcutWorkingDirectory(QString::fromStdString(launcher))) << c.exec;
        if (!c.fixed) {
            // Where nothing is to be fixed, the file must stay the same byte for byte.
            EXPECT_EQ(before, dvtest::readFile(launcher)) << c.exec;
        } else {
            EXPECT_NE(std::string::npos, dvtest::readFile(launcher).find(std::string("Path=") + c.workingDir))
                << c.exec;
        }
    }
    lnkfixture::LnkSpec spec;
    spec.localPath = "C:\\Tools\\app.exe";
    const std::string lnk = env().path("desk/App.lnk");
    dvtest::writeFile(lnk, lnkfixture::buildLnk(spec));
    const std::string before = dvtest::readFile(lnk);
    // The binary .lnk format is only read here, so a missing working folder is not filled in.
    EXPECT_FALSE(fixShortcutWorkingDirectory(QString::fromStdString(lnk)));
    EXPECT_EQ(before, dvtest::readFile(lnk));
}

TEST_F(ShellShortcutsTest, IconLocations)
{
    const QString icon = path("icons/app.png");
    QImage blue(40, 20, QImage::Format_ARGB32);
    blue.fill(Qt::blue);
    ASSERT_TRUE(blue.save(icon));
    env().setVar("DVTEST_ICONS", env().path("icons"));

    const QImage image = loadIconFromLocation("%DVTEST_ICONS%/app.png,0", 32);
    ASSERT_FALSE(image.isNull());
    // The proportions are kept: the longer side goes from 40 to 32, a factor of 0.8, and so 20
    // becomes 16.
    EXPECT_EQ(QSize(32, 16), image.size());
    // The same file loads above without the leading @, so it is this sign that gets the location
    // refused.
    EXPECT_TRUE(loadIconFromLocation("@%DVTEST_ICONS%/app.png", 32).isNull());
    EXPECT_TRUE(loadIconFromLocation(icon, 0).isNull());
    EXPECT_TRUE(loadIconFromLocation("", 32).isNull());
    EXPECT_TRUE(loadIconFromLocation("%DVTEST_UNSET%/none.ico", 32).isNull());
    // A file that is no picture gives the icon of its type.
    dvtest::writeFile(env().path("icons/readme.txt"), "text");
    // The index after the comma, even a negative one, does not get in the way, and the icon comes
    // in the size asked for.
    EXPECT_EQ(QSize(48, 48), loadIconFromLocation(path("icons/readme.txt") + ",-3", 48).size());
}

} // namespace
