// The message boxes that open in the middle of the screen (an item that did
// not open, from the desktop or a box; the permanent-delete questions; the
// desktop's rename clash and failure) have their centre on the centre of the
// screen's work area, by the size they show with, at 1x and at 1.5x. The
// standard-dialog filter of the program is installed, as the DPI manager
// does: it scales a box's font when the box is shown.
#include "dovrel/boxes/list/BoxLaunch.h"
#include "dovrel/core/screens/StandardDialogFilter.h"
#include "dovrel/desktop/hub/HubPrompts.h"
#include "dovrel/items/verbs/FileActionGuard.h"
#include "support/ChildProcess.h"
#include "support/ModalAnswerer.h"
#include "support/QtTestPaths.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QScreen>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <memory>

namespace {

const char kCentredScaleVariable[] = "DV_CENTRED_BOXES_SCALE";

QString centredShotsDir()
{
    return dvtest::qShotsDir();
}

struct CentredBox {
    const char *name;
    std::function<void()> open;
};

TEST(CentredBoxesTest, TheirCentreIsTheScreensCentre)
{
    StandardDialogFilter filter;
    qApp->installEventFilter(&filter);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QCursor::setPos(area.center());
    const QString why = QStringLiteral("没有可以打开这类文件（.mp3）的应用。可以用“打开方式...”选一个应用。");
    const CentredBox boxes[] = {
        {"desktop-open-failure",
         [&] { hubPrompts().warn(nullptr, QStringLiteral("打开失败"), QStringLiteral("无法打开「song.mp3」。\n\n") + why); }},
        {"desktop-permanent-delete",
         [] { hubPrompts().confirmPermanentDelete(nullptr, {QStringLiteral("/d/a.txt"), QStringLiteral("/d/b.txt")}); }},
        {"read-only-refusal",
         [] { showFileActionFailure(nullptr, FileAction::Delete, {QStringLiteral("/d/a.txt")}, platform::kWriteProtect); }},
        {"desktop-rename-clash",
         [] { hubPrompts().warn(nullptr, QStringLiteral("Dovrel"), QStringLiteral("此位置已含同名文件")); }},
        {"desktop-rename-failure",
         [] {
             hubPrompts().warn(nullptr, QStringLiteral("Dovrel"),
                               QStringLiteral("重命名失败，文件可能正在被其它程序占用"));
         }},
        {"box-open-failure", [&] { showLaunchFailure(nullptr, QStringLiteral("song.mp3"), why); }},
        {"box-open-failure-unknown", [] { showLaunchFailure(nullptr, QStringLiteral("old tool"), QString()); }},
        {"box-permanent-delete",
         [] { confirmPermanentDelete(nullptr, {QStringLiteral("/d/a.txt"), QStringLiteral("/d/b.txt")}); }},
    };
    const QString scale = qEnvironmentVariable(kCentredScaleVariable, QStringLiteral("1x"));
    for (const CentredBox &box : boxes) {
        SCOPED_TRACE(box.name);
        QRect shown;
        QImage shot;
        dvtest::ModalAnswerer answerer(
            [&](QWidget *dialog) {
                if (shown.isNull()) {
                    shown = dialog->frameGeometry();
                    shot = dialog->grab().toImage();
                }
                dvtest::ModalAnswerer::rejectDialog()(dialog);
            },
            dvtest::ModalAnswerer::closeMenu());
        box.open();
        ASSERT_EQ(answerer.dialogCount(), 1);
        ASSERT_FALSE(shown.isNull());
        QDir().mkpath(centredShotsDir());
        shot.save(centredShotsDir() + QStringLiteral("/centred-%1-%2.png").arg(QLatin1String(box.name), scale));
        // Centres with the last pixel column and row as right and bottom.
        const QPointF centre((shown.left() + shown.right()) / 2.0, (shown.top() + shown.bottom()) / 2.0);
        const QPointF screen((area.left() + area.right()) / 2.0, (area.top() + area.bottom()) / 2.0);
        EXPECT_LE(std::abs(centre.x() - screen.x()), 2.0)
            << "box at " << shown.x() << "," << shown.y() << " size " << shown.width() << "x" << shown.height();
        EXPECT_LE(std::abs(centre.y() - screen.y()), 2.0)
            << "box at " << shown.x() << "," << shown.y() << " size " << shown.width() << "x" << shown.height();
        EXPECT_GT(shown.width(), 150) << "laid out, not the size of a widget never shown";
    }
    qApp->removeEventFilter(&filter);
}

// The same boxes in a program at 1.5x: scaled by the toolkit, and with fonts
// at 144 DPI as a 150 % desktop sets them (the program's own scale).
TEST(CentredBoxesTest, AtOneAndAHalfTimes)
{
    if (std::getenv(kCentredScaleVariable)) {
        GTEST_SKIP() << "the child itself";
    }
    const std::map<std::string, std::string> settings[] = {
        {{"QT_SCALE_FACTOR", "1.5"}, {kCentredScaleVariable, "qt-scale-1.5"}},
        {{"QT_FONT_DPI", "144"}, {kCentredScaleVariable, "font-dpi-144"}},
    };
    for (const auto &extra : settings) {
        SCOPED_TRACE(extra.at(kCentredScaleVariable));
        dvtest::ChildOptions options;
        options.env = extra;
        options.timeoutMs = 120000;
        const dvtest::ChildResult child =
            dvtest::runChild(QCoreApplication::applicationFilePath().toStdString(),
                             {"--gtest_filter=CentredBoxesTest.TheirCentreIsTheScreensCentre"}, options);
        EXPECT_EQ(child.exitCode, 0) << child.out << child.err;
        EXPECT_NE(child.out.find("[  PASSED  ] 1 test"), std::string::npos) << child.out;
    }
}

} // namespace
