// Menus, dialogs and message boxes whose own loop lets the world change: the
// window they stand over deleted while they wait, the object that opened them
// gone, the program asked to end. Real windows and loops; the change comes
// from a timer inside the loop, as it would from the folder monitor or a
// screen change.
#include "platform/gui/NestedLoop.h"
#include "support/QtWait.h"
#include "support/WhileWaiting.h"

#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using dvtest::ModalAnswerer;
using dvtest::WhileWaiting;

// A shown window for dialogs and menus to stand over.
QWidget *shownParent()
{
    auto *parent = new QWidget;
    parent->resize(300, 200);
    parent->show();
    return parent;
}

// Each kind of waiting window, run over `parent` with `context` as the object
// that opened it; the result as an int (0: nothing chosen).
struct WaitingKind {
    const char *name;
    std::function<int(QWidget *parent, QObject *context)> run;
};

const WaitingKind kKinds[] = {
    {"dialog",
     [](QWidget *parent, QObject *context) {
         platform::LoopWindow<QDialog> dialog(parent);
         return platform::runDialog(dialog.get(), context);
     }},
    {"message box",
     [](QWidget *parent, QObject *) {
         return int(platform::box::question(parent, QStringLiteral("T"), QStringLiteral("Q?")));
     }},
    {"file dialog",
     [](QWidget *parent, QObject *) {
         return platform::files::openFileName(parent, QStringLiteral("F"), QString(), QString()).isEmpty() ? 0 : 1;
     }},
    {"menu",
     [](QWidget *parent, QObject *context) {
         platform::LoopWindow<QMenu> menu(parent);
         menu->addAction(QStringLiteral("A"));
         return platform::runMenu(menu.get(), QPoint(20, 20), context) ? 1 : 0;
     }},
};

// Yes, accept or the menu's entry: what the user would choose after the change.
ModalAnswerer::Answer choose()
{
    return [](QWidget *window) {
        if (qobject_cast<QMenu *>(window)) {
            ModalAnswerer::chooseMenuAction(QStringLiteral("A"))(window);
            return;
        }
        if (auto *box = qobject_cast<QMessageBox *>(window)) {
            box->button(QMessageBox::Yes)->click();
            return;
        }
        qobject_cast<QDialog *>(window)->accept();
    };
}

TEST(NestedLoopTest, AParentDeletedWhileTheWindowWaitsTakesItAlongAndNothingIsChosen)
{
    for (const WaitingKind &kind : kKinds) {
        SCOPED_TRACE(kind.name);
        QPointer<QWidget> parent = shownParent();
        WhileWaiting waiting([&](QWidget *) { delete parent.data(); }, [&] { return !parent; }, choose());
        EXPECT_EQ(kind.run(parent, nullptr), 0);
        ASSERT_TRUE(dvtest::waitWithEvents([&] { return waiting.answered(); }));
        EXPECT_TRUE(waiting.windowWent()) << "the window went with its parent";
    }
}

TEST(NestedLoopTest, TheOpenerGoneMeanwhileGetsNothingEvenWhenTheUserChooses)
{
    for (const WaitingKind &kind : kKinds) {
        if (QString::fromLatin1(kind.name) != QStringLiteral("dialog") &&
            QString::fromLatin1(kind.name) != QStringLiteral("menu")) {
            continue; // the boxes and file dialogs take no opener
        }
        SCOPED_TRACE(kind.name);
        std::unique_ptr<QWidget> parent(shownParent());
        QPointer<QObject> opener = new QObject;
        WhileWaiting waiting([&](QWidget *) { delete opener.data(); }, [&] { return !opener; }, choose());
        EXPECT_EQ(kind.run(parent.get(), opener), 0);
        EXPECT_TRUE(waiting.answered());
        EXPECT_FALSE(waiting.windowWent());
    }
}

TEST(NestedLoopTest, AWindowLeftAloneAnswersAsUsual)
{
    for (const WaitingKind &kind : kKinds) {
        if (QString::fromLatin1(kind.name) == QStringLiteral("file dialog")) {
            continue; // accepting it empty chooses nothing either way
        }
        SCOPED_TRACE(kind.name);
        std::unique_ptr<QWidget> parent(shownParent());
        QObject opener;
        WhileWaiting waiting([](QWidget *) {}, [] { return true; }, choose());
        EXPECT_NE(kind.run(parent.get(), &opener), 0);
    }
}

// The end asked for while a window waits (a SIGTERM, the updater's flag):
// its loop returns at once with nothing chosen, and a window the code around
// it would open next is not shown at all, so nothing blocks the end.
TEST(NestedLoopTest, TheProgramsEndReturnsEveryLoopAndOpensNoOtherWindow)
{
    for (const WaitingKind &kind : kKinds) {
        SCOPED_TRACE(kind.name);
        std::unique_ptr<QWidget> parent(shownParent());
        QObject opener;
        bool ended = false;
        WhileWaiting waiting(
            [&](QWidget *) {
                platform::endProgram();
                ended = true;
            },
            [] { return false; }, choose());
        EXPECT_EQ(kind.run(parent.get(), &opener), 0);
        EXPECT_TRUE(ended);
        EXPECT_TRUE(platform::programEnding());
        int shown = 0;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            shown += QApplication::activeModalWidget() || QApplication::activePopupWidget() ? 1 : 0;
        });
        watch.start(1);
        for (const WaitingKind &next : kKinds) {
            EXPECT_EQ(next.run(parent.get(), &opener), 0) << next.name;
        }
        QCoreApplication::processEvents();
        EXPECT_EQ(shown, 0) << "nothing more was shown";
        // The next case's program runs on.
        platform::forgetProgramEndForTest();
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();
    }
}

} // namespace
