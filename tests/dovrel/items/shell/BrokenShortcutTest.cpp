/*
 * Checks the verdict of isBrokenShortcut on real files written to a temporary environment. Desktop
 * entries and Windows links are each driven by a table that pairs a target with the expected
 * answer, and a last test covers paths that must not be called broken at all. The targets depend
 * on files and environment variables, so these are set up before the tables are run.
 */
#include "../../platform/LnkFixture.h"

#include "dovrel/items/shell/BrokenShortcut.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QString>

#include <sys/stat.h>
#include <unistd.h>

namespace {

class BrokenShortcutTest : public dvtest::TempEnvTest {
protected:
    // Writes a minimal desktop entry with exec placed unescaped after "Exec=", so the caller must
    // supply the escaping itself. A failed write is reported with EXPECT because ASSERT cannot be
    // used in a function that returns a value.
    std::string launcher(const std::string &name, const std::string &exec)
    {
        const std::string path = env().path("desk/" + name);
        QDir().mkpath(QString::fromStdString(env().path("desk")));
        EXPECT_TRUE(dvtest::writeFile(path, "[Desktop Entry]\nType=Application\nName=x\nExec=" + exec + "\n"));
        return path;
    }
};

TEST_F(BrokenShortcutTest, TargetsTable)
{
    QDir().mkpath(QString::fromStdString(env().path("apps")));
    ASSERT_TRUE(dvtest::writeFile(env().path("apps/editor"), "#!/bin/sh\n"));
    ::chmod(env().path("apps/editor").c_str(), 0755);
    // This file lies next to the shortcuts, in a folder that is not on PATH, so the bare name
    // "beside" can be resolved through the shortcut's own folder and not by the program search.
    ASSERT_TRUE(dvtest::writeFile(env().path("desk/beside"), "x"));
    env().setVar("DV_APPS", env().path("apps"));
    env().setVar("PATH", env().path("apps") + ":/usr/bin:/bin");

    // A literal percent sign is doubled in an Exec line, so "%%DV_APPS%%/editor" stands for
    // "%DV_APPS%/editor" and leads to apps/editor. The last row has a missing target and an
    // upper-case extension: it is reported broken because the extension is matched without regard
    // to case.
    const struct {
        std::string name;
        std::string exec;
        bool broken;
    } cases[] = {
        {"good.desktop", env().path("apps/editor"), false},
        {"gone.desktop", env().path("apps/missing"), true},
        {"var.desktop", "%%DV_APPS%%/editor", false},
        {"vargone.desktop", "%%DV_APPS%%/missing", true},
        {"unknownvar.desktop", "%%DV_NOT_SET%%/editor", true}, // kept as written: relative, not beside it
        {"url.desktop", "https://example.invalid/x", false},
        {"shell.desktop", "shell:Desktop", false},
        {"clsid.desktop", "::{20D04FE0-3AEA-1069-A2D8-08002B30309D}", false},
        {"beside.desktop", "beside", false},      // relative to the shortcut's folder
        {"nothere.desktop", "sub/nothing", true}, // relative and missing
        {"path.desktop", "editor", false},        // a program on the search path
        {"windows.desktop", "C:\\Apps\\tool.exe", true},
        {"unc.desktop", "\\\\server\\share\\tool.exe", true},
        {"UPPER.DESKTOP", env().path("apps/missing"), true},
    };
    for (const auto &c : cases) {
        const std::string path = launcher(c.name, c.exec);
        EXPECT_EQ(isBrokenShortcut(QString::fromStdString(path)), c.broken) << c.name;
    }
}

TEST_F(BrokenShortcutTest, WindowsLinkTargets)
{
    QDir().mkpath(QString::fromStdString(env().path("apps")));
    ASSERT_TRUE(dvtest::writeFile(env().path("apps/editor"), "x"));
    env().setVar("DV_APPS", env().path("apps"));
    // A link's path is not an Exec line, so its variable is written with single percent signs.
    const struct {
        std::string name;
        std::string target;
        bool broken;
    } cases[] = {
        {"here.lnk", env().path("apps/editor"), false},
        {"var.lnk", "%DV_APPS%/editor", false},
        {"drive.lnk", "C:\\Tools\\app.exe", true},
        {"gone.LNK", env().path("apps/gone"), true},
    };
    for (const auto &c : cases) {
        lnkfixture::LnkSpec spec;
        spec.localPath = c.target;
        const std::string path = env().path("desk/" + c.name);
        QDir().mkpath(QString::fromStdString(env().path("desk")));
        ASSERT_TRUE(dvtest::writeFile(path, lnkfixture::buildLnk(spec)));
        EXPECT_EQ(isBrokenShortcut(QString::fromStdString(path)), c.broken) << c.name;
    }
}

TEST_F(BrokenShortcutTest, OnlyShortcutsCanBeBroken)
{
    QDir().mkpath(QString::fromStdString(env().path("desk")));
    // The text names a missing target just as a broken launcher would, so a true result here would
    // mean that content had been judged without regard to the extension.
    ASSERT_TRUE(dvtest::writeFile(env().path("desk/readme.txt"), "Exec=/nothing\n"));
    EXPECT_FALSE(isBrokenShortcut(QString::fromStdString(env().path("desk/readme.txt"))));
    // A dangling symbolic link is no shortcut file in this sense.
    ASSERT_EQ(::symlink(env().path("nothing").c_str(), env().path("desk/link").c_str()), 0);
    EXPECT_FALSE(isBrokenShortcut(QString::fromStdString(env().path("desk/link"))));
    // Unreadable or empty shortcuts are not called broken.
    ASSERT_TRUE(dvtest::writeFile(env().path("desk/empty.desktop"), ""));
    // With no Exec line there is no target that could be missing, so the answer is false.
    EXPECT_FALSE(isBrokenShortcut(QString::fromStdString(env().path("desk/empty.desktop"))));
    EXPECT_FALSE(isBrokenShortcut(QString::fromStdString(env().path("desk/none.desktop"))));
    EXPECT_FALSE(isBrokenShortcut(QString()));
}

} // namespace
