// Every part of a note answers a right-click with the note menu: the title
// bar between its buttons, each button on it, the format bar, the frame and
// the text. The clicks go through the window as the window system delivers
// them, so the menu opens from the real context-menu event.
#include "NoteWindowTestEnv.h"

#include "../TestShots.h"
#include "dovrel/notes/DVNoteTextEdit.h"

#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

using notestest::NoteWindowEnvTest;

struct MenuSeen {
    QStringList entries;
    QStringList disabled;
};

// A right press and release at `local` on `target`, through its window;
// what the first menu that opens offers (its shot saved as `shot`).
MenuSeen rightClickMenu(QWidget *target, const QPoint &local, const QString &shot)
{
    MenuSeen seen;
    QWidget *top = target->window();
    QWindow *window = top->windowHandle();
    if (!window) {
        ADD_FAILURE() << "no window";
        return seen;
    }
    bool first = true;
    dvtest::ModalAnswerer answerer(dvtest::ModalAnswerer::rejectDialog(), [&](QWidget *popup) {
        auto *menu = qobject_cast<QMenu *>(popup);
        if (!menu) {
            seen.entries << QString::fromLatin1(popup->metaObject()->className());
        } else if (first) {
            first = false;
            for (QAction *action : menu->actions()) {
                if (action->isSeparator()) {
                    continue;
                }
                seen.entries << action->text();
                if (!action->isEnabled()) {
                    seen.disabled << action->text();
                }
            }
            notestest::saveTestShot(popup, shot);
        }
        popup->close();
    });
    const QPoint at = target->mapTo(top, local);
    QTest::mousePress(window, Qt::RightButton, Qt::NoModifier, at);
    QTest::mouseRelease(window, Qt::RightButton, Qt::NoModifier, at);
    QTest::qWait(50);
    return seen;
}

class NoteRightClickTest : public NoteWindowEnvTest {
protected:
    void SetUp() override
    {
        NoteWindowEnvTest::SetUp();
        note = std::make_unique<DVNoteWindow>(hub(), noteRecord("r", QRect(200, 150, 420, 300),
                                                                QStringLiteral("Shopping\nmilk")));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(note->window()));
    }
    void TearDown() override
    {
        note.reset();
        NoteWindowEnvTest::TearDown();
    }

    // The point of the title bar halfway between its left and right buttons.
    QPoint titleGap() const
    {
        const int left = note->closedNotesButton->geometry().right();
        const int right = note->lockButton->geometry().left();
        return QPoint((left + right) / 2, note->titleBar->height() / 2);
    }

    std::unique_ptr<DVNoteWindow> note;
};

const QString kClose = QStringLiteral("关闭便签（可重新打开）");
const QString kDelete = QStringLiteral("删除便签（永久）");

TEST_F(NoteRightClickTest, EveryPartOfTheNoteOpensTheNoteMenu)
{
    struct Part {
        const char *name;
        QWidget *widget;
        QPoint at;
    };
    const QPoint margin(2, note->height() / 2); // the frame, left of the text
    const Part parts[] = {
        {"title-gap", note->titleBar, titleGap()},
        {"title-left-end", note->titleBar, QPoint(1, note->titleBar->height() / 2)},
        {"colour-button", note->colorButton, note->colorButton->rect().center()},
        {"new-button", note->newButton, note->newButton->rect().center()},
        {"closed-notes-button", note->closedNotesButton, note->closedNotesButton->rect().center()},
        {"lock-button", note->lockButton, note->lockButton->rect().center()},
        {"top-button", note->topButton, note->topButton->rect().center()},
        {"collapse-button", note->collapseButton, note->collapseButton->rect().center()},
        {"close-button", note->closeButton, note->closeButton->rect().center()},
        {"bold-button", note->boldButton, note->boldButton->rect().center()},
        {"size-box", note->fontSizeBox, note->fontSizeBox->rect().center()},
        {"frame", note.get(), margin},
        {"text", note->editor->viewport(), note->editor->viewport()->rect().center()},
    };
    for (const Part &part : parts) {
        SCOPED_TRACE(part.name);
        const MenuSeen seen =
            rightClickMenu(part.widget, part.at, QStringLiteral("note-right-click-%1").arg(QLatin1String(part.name)));
        EXPECT_TRUE(seen.entries.contains(kClose)) << seen.entries.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(seen.entries.contains(kDelete)) << seen.entries.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(seen.disabled.isEmpty() || !seen.disabled.contains(kDelete));
    }
    EXPECT_EQ(note->pos(), QPoint(200, 150)) << "a right-click moves nothing";
    EXPECT_FALSE(note->isCollapsed());
}

// Locked, the title bar still gives the menu (with what changes the text
// disabled) and still does not drag the note; collapsed, it offers to expand.
TEST_F(NoteRightClickTest, ALockedOrCollapsedNoteStillAnswersOnItsTitleBar)
{
    note->lockButton->click();
    ASSERT_TRUE(note->editor->isReadOnly());
    MenuSeen seen = rightClickMenu(note->titleBar, titleGap(), QStringLiteral("note-right-click-locked"));
    EXPECT_TRUE(seen.entries.contains(kClose));
    EXPECT_TRUE(seen.disabled.contains(kDelete));

    QWindow *window = note->window()->windowHandle();
    const QPoint from = note->titleBar->mapTo(note->window(), titleGap());
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, from);
    for (int i = 1; i <= 6; ++i) {
        QTest::mouseMove(window, from + QPoint(12 * i, 8 * i));
    }
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, from + QPoint(72, 48));
    EXPECT_EQ(note->pos(), QPoint(200, 150)) << "a locked note is not dragged by its title bar";

    note->lockButton->click();
    note->collapseButton->click();
    ASSERT_TRUE(note->isCollapsed());
    seen = rightClickMenu(note->titleBar, titleGap(), QStringLiteral("note-right-click-collapsed"));
    EXPECT_TRUE(seen.entries.contains(QStringLiteral("展开便签")))
        << seen.entries.join(QLatin1Char('|')).toStdString();
}

} // namespace
