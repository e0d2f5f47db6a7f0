// Dialogs stay above their windows on an X server without a window manager,
// where nothing but the program itself stacks its windows.
#include "platform/gui/DialogStacking.h"
#include "platform/gui/SkinDialog.h"
#include "support/ChildProcess.h"
#include "support/PrivateXServer.h"

#include <QApplication>
#include <QDialog>
#include <QTest>
#include <QWidget>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

namespace {

// The shown children of the root window, bottom first.
std::vector<xcb_window_t> rootStack(xcb_connection_t *c)
{
    std::vector<xcb_window_t> out;
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
        xcb_query_tree_reply(c, xcb_query_tree(c, screen->root), nullptr), &std::free);
    if (!tree) {
        return out;
    }
    const xcb_window_t *children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> a(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr), &std::free);
        if (a && a->map_state == XCB_MAP_STATE_VIEWABLE) {
            out.push_back(children[i]);
        }
    }
    return out;
}

// True when `upper` is shown above every window of `lower` in the X stack.
bool liesAbove(xcb_connection_t *c, const QWidget *upper, const std::vector<const QWidget *> &lower)
{
    const std::vector<xcb_window_t> stack = rootStack(c);
    const auto at = [&](const QWidget *w) {
        return std::find(stack.begin(), stack.end(), xcb_window_t(w->winId())) - stack.begin();
    };
    const auto top = at(upper);
    if (top == std::ptrdiff_t(stack.size())) {
        return false;
    }
    return std::all_of(lower.begin(), lower.end(), [&](const QWidget *w) {
        const auto below = at(w);
        return below < std::ptrdiff_t(stack.size()) && below < top;
    });
}

xcb_window_t transientFor(xcb_connection_t *c, const QWidget *window)
{
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> r(
        xcb_get_property_reply(
            c, xcb_get_property(c, 0, xcb_window_t(window->winId()), XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 0, 1),
            nullptr),
        &std::free);
    return r && xcb_get_property_value_length(r.get()) >= 4 ? *static_cast<xcb_window_t *>(xcb_get_property_value(r.get()))
                                                             : 0;
}

TEST(DialogStackingTest, WithoutAWindowManagerDialogsStayAboveTheirWindows)
{
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        GTEST_SKIP() << "this is the run on the X server";
    }
    dvtest::PrivateXServer server("1024x768x24");
    if (!server.ok()) {
        GTEST_SKIP() << "no Xvfb";
    }
    dvtest::ChildOptions options;
    options.env["QT_QPA_PLATFORM"] = "xcb";
    options.env["DISPLAY"] = server.display();
    const dvtest::ChildResult run =
        dvtest::runChild(QCoreApplication::applicationFilePath().toStdString(),
                         {"--gtest_filter=DialogStackingTest.OnTheXServerDialogsLieAboveTheirWindows"}, options);
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("[  PASSED  ] 1 test"), std::string::npos) << run.out;
}

// Run by the test above with Qt on an X server of its own.
TEST(DialogStackingTest, OnTheXServerDialogsLieAboveTheirWindows)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        GTEST_SKIP() << "runs on the X server of the test above";
    }
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(c));
    platform::installDialogStacking();
    // A settings window and a to-do window, both shown.
    QWidget settings;
    settings.setGeometry(100, 100, 500, 400);
    settings.show();
    QWidget todo;
    todo.setGeometry(300, 200, 300, 300);
    todo.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&settings, 60000));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&todo, 60000));

    const struct {
        const char *what;
        std::function<QWidget *()> make; // the dialog, not shown yet
        bool modal;
        QWidget *owner;
    } rows[] = {
        // The settings window raised again while its own modal dialog is open.
        {"modal dialog of the settings window", [&] { return new QDialog(&settings); }, true, &settings},
        // The to-do list's dialogs have no parent: the modal one that blocks
        // every window must not go behind the settings window.
        {"modal dialog without parent", [] { return new QDialog(nullptr); }, true, nullptr},
        {"skinned dialog of the settings window", [&] { return new platform::SkinDialog(&settings); }, false,
         &settings},
        {"dialog of the settings window, not modal", [&] { return new QDialog(&settings); }, false, &settings},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        std::unique_ptr<QWidget> dialog(row.make());
        dialog->resize(200, 120);
        if (row.modal) {
            dialog->setWindowModality(Qt::ApplicationModal);
        }
        // Shown, hidden and shown again: a mapped window keeps its old
        // place in the stack unless it is raised.
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get(), 60000));
        dialog->hide();
        settings.raise();
        todo.raise();
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get(), 60000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return liesAbove(c, dialog.get(), {&settings, &todo}); }, 60000))
            << "shown again";
        if (row.owner) {
            EXPECT_EQ(transientFor(c, dialog.get()), xcb_window_t(row.owner->winId()));
        }
        // Its window raised, or another one shown on top and made active.
        settings.raise();
        settings.activateWindow();
        EXPECT_TRUE(QTest::qWaitFor([&] { return liesAbove(c, dialog.get(), {&settings}); }, 60000))
            << "its window raised";
        if (row.modal) {
            todo.raise();
            EXPECT_TRUE(QTest::qWaitFor([&] { return liesAbove(c, dialog.get(), {&settings, &todo}); }, 60000))
                << "the modal dialog above every window";
        }
        dialog->hide();
    }
    platform::uninstallDialogStacking();
    xcb_disconnect(c);
}

} // namespace
