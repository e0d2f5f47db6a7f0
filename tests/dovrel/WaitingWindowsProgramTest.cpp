// The real desktop program with a menu or a question open when the world
// changes under it, on an X server of the test's own with real clicks and
// keys: a desktop file removed from the shell while its item menu is open and
// then "重命名" chosen, and the end of the program (SIGTERM, the updater's
// flag) while a menu or a question waits. The program neither crashes nor
// acts for a window that was waiting, and it ends as it would without one.
#include "RunningProgram.h"
#include "XUserInput.h"

#include "platform/process/ProcessMark.h"
#include "support/PrivateXServer.h"
#include "support/TestEnv.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRect>
#include <QString>
#include <QStringList>

#include <csignal>
#include <functional>
#include <string>

namespace {

using dvtest::RunningProgram;

class WaitingWindowsProgramTest : public dvtest::TempEnvTest {
protected:
    void SetUp() override
    {
        TempEnvTest::SetUp();
        root = QString::fromStdString(env().dataHome()) + QStringLiteral("/Dovrel");
        ASSERT_TRUE(QDir().mkpath(root));
        desktop = QString::fromStdString(env().home()) + QStringLiteral("/Desktop");
        ASSERT_TRUE(QDir().mkpath(desktop));
        file = desktop + QStringLiteral("/d.txt");
        ASSERT_TRUE(dvtest::writeFile(file.toStdString(), "text"));
    }

    bool start(RunningProgram &program, const std::string &display)
    {
        const std::map<std::string, std::string> vars = {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", display}};
        return program.start({}, env().path("program.out"), vars) &&
               program.waitReady();
    }
    std::string diag(const char *name) const { return dvtest::readFile((root + "/diag/").toStdString() + name); }
    std::string output() { return dvtest::readFile(env().path("program.out")); }
    std::string crashReports() const
    {
        return QDir(root + QStringLiteral("/Dump"))
            .entryList(QDir::Files | QDir::NoDotAndDotDot)
            .join(QStringLiteral(", "))
            .toStdString();
    }

    // The desk layout document as the program last saved it.
    QJsonObject deskLayout() const
    {
        const QDir data(root + QStringLiteral("/data"));
        const QStringList names = data.entryList({QStringLiteral("userv1-desk-*.json")}, QDir::Files);
        QFile doc(data.filePath(names.value(0)));
        return doc.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(doc.readAll()).object() : QJsonObject();
    }
    // The cell of the item named `name` in the saved desk layout; null when
    // the layout does not list it.
    QRect itemCell(const QString &name) const
    {
        const QJsonArray screens =
            deskLayout().value(QStringLiteral("data")).toObject().value(QStringLiteral("screens")).toArray();
        for (const QJsonValue &screen : screens) {
            const QStringList size =
                screen.toObject().value(QStringLiteral("item_size")).toString().split(QLatin1Char(','));
            for (const QJsonValue &item : screen.toObject().value(QStringLiteral("items")).toArray()) {
                const QJsonObject entry = item.toObject();
                const QStringList pos = entry.value(QStringLiteral("pos")).toString().split(QLatin1Char(','));
                const bool named = entry.value(QStringLiteral("name")).toString() == name ||
                                   QFileInfo(entry.value(QStringLiteral("path")).toString()).fileName() == name;
                if (named && size.size() == 2 && pos.size() == 2) {
                    return QRect(pos[0].toInt(), pos[1].toInt(), size[0].toInt(), size[1].toInt());
                }
            }
        }
        return QRect();
    }
    // Right-clicks d.txt's icon; true once its menu was asked for.
    bool openItemMenu(const std::string &display)
    {
        QRect cell;
        if (!dvtest::waitSleeping([&] { return (cell = itemCell(QStringLiteral("d.txt"))).isValid(); }, 60000)) {
            return false;
        }
        const std::size_t before = diag("interaction.log").size();
        // The icon sits in the upper part of its cell.
        return dvtest::xClick(display, QPoint(cell.center().x(), cell.top() + cell.height() / 3), 3) &&
               dvtest::waitSleeping(
                   [&] { return diag("interaction.log").find("[menu] desktop", before) != std::string::npos; },
                   60000);
    }
    // True once a message box whose title starts with `title` has opened
    // (the program may speak either of its languages here).
    bool boxOpened(const std::string &title, std::size_t from = 0)
    {
        return dvtest::waitSleeping(
            [&] {
                return diag("dialog.log").find("open cls=QMessageBox title='" + title, from) != std::string::npos;
            },
            60000);
    }
    void endBy(RunningProgram &program, const std::string &how)
    {
        if (how == "SIGTERM") {
            ASSERT_TRUE(program.signal(SIGTERM));
            return;
        }
        platform::ProcessMark mark;
        ASSERT_TRUE(platform::markOfProcess(program.pid(), mark));
        ASSERT_TRUE(dvtest::writeFileWhole(root.toStdString() + "/update_closing.flag",
                                      "closing " + platform::formatProcessMark(mark)));
    }

    QString root;
    QString desktop;
    QString file;
};

// The fault as a user met it: the item menu of d.txt open, d.txt removed
// from the shell, then "重命名" (three up from the bottom of the menu). The
// program says that the file could not be renamed and goes on.
TEST_F(WaitingWindowsProgramTest, RenamingAFileRemovedWhileItsMenuWasOpenSaysSoAndGoesOn)
{
    dvtest::PrivateXServer server("1280x800x24");
    if (!server.ok()) {
        GTEST_SKIP() << "no Xvfb";
    }
    RunningProgram program;
    ASSERT_TRUE(start(program, server.display())) << output();
    ASSERT_TRUE(openItemMenu(server.display())) << output();
    ASSERT_TRUE(QFile::remove(file));
    // The folder monitor took the item off the grid: the saved layout no longer lists it.
    ASSERT_TRUE(dvtest::waitSleeping([&] { return !itemCell(QStringLiteral("d.txt")).isValid(); }, 60000));
    const std::size_t before = diag("dialog.log").size();
    ASSERT_TRUE(dvtest::xKeys(server.display(), {dvtest::kXkUp, dvtest::kXkUp, dvtest::kXkUp, dvtest::kXkReturn}));
    EXPECT_TRUE(boxOpened("Dovrel'", before)) << diag("dialog.log");
    EXPECT_EQ(program.waitEndSignal(1000), -1) << "still running";
    EXPECT_EQ(crashReports(), "") << output();
    ASSERT_TRUE(dvtest::xKeys(server.display(), {dvtest::kXkReturn})); // the box's OK
    ASSERT_TRUE(program.signal(SIGTERM));
    EXPECT_EQ(program.waitExit(60000), 0) << output();
    EXPECT_EQ(crashReports(), "");
}

// The end comes while a window waits: the program ends as it would without
// it, within the usual time and cleanly, and the window acts for nothing
// (the delete it asked about does not happen).
TEST_F(WaitingWindowsProgramTest, TheEndWhileAMenuOrAQuestionWaitsEndsTheProgramAndActsForNothing)
{
    const struct {
        const char *window;
        const char *end;
    } cases[] = {
        {"item menu", "SIGTERM"},
        {"delete question", "SIGTERM"},
        {"delete question", "the updater's flag"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.window) + " / " + c.end);
        dvtest::PrivateXServer server("1280x800x24");
        if (!server.ok()) {
            GTEST_SKIP() << "no Xvfb";
        }
        RunningProgram program;
        ASSERT_TRUE(start(program, server.display())) << output();
        if (std::string(c.window) == "item menu") {
            ASSERT_TRUE(openItemMenu(server.display())) << output();
        } else {
            // d.txt selected by a click, then Shift+Delete asks before deleting it for good.
            QRect cell;
            ASSERT_TRUE(dvtest::waitSleeping([&] { return (cell = itemCell(QStringLiteral("d.txt"))).isValid(); }, 60000));
            ASSERT_TRUE(dvtest::xClick(server.display(), QPoint(cell.center().x(), cell.top() + cell.height() / 3)));
            const std::size_t before = diag("dialog.log").size();
            ASSERT_TRUE(dvtest::xKeys(server.display(), {dvtest::kXkDelete}, {dvtest::kXkShift}));
            ASSERT_TRUE(boxOpened("", before)) << diag("dialog.log"); // "永久删除"
        }
        ASSERT_NO_FATAL_FAILURE(endBy(program, c.end));
        EXPECT_EQ(program.waitExit(60000), 0) << output();
        EXPECT_EQ(crashReports(), "") << output();
        EXPECT_TRUE(QFileInfo::exists(file)) << "nothing was deleted";
        ASSERT_TRUE(QDir(root).removeRecursively());
        ASSERT_TRUE(QDir().mkpath(root));
    }
}

} // namespace
