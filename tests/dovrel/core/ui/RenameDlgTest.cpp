/*
 * Drives the in-place rename editor the way a user would and checks how it ends. A RenameDlg shows
 * itself on construction, over a rectangle given in screen coordinates, so the tests type into its
 * editor without calling exec(). Return, Escape or a loss of focus then finishes it, and result(),
 * cancelled and isVisible() tell the outcome. The last two tests move the rectangle through a
 * callback that the dialog asks again when anchorsMoved() is called.
 */
#include "dovrel/core/ui/RenameDlg.h"

#include "platform/gui/fit/WindowFitter.h"
#include "support/TestEnv.h"

#include <QApplication>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QTextCursor>
#include <QTextEdit>
#include <QToolTip>
#include <gtest/gtest.h>

#include <cmath>

namespace {

class RenameDlgTest : public ::testing::Test {
protected:
    QRect area() const { return QRect(100, 100, 160, 24); }
    // Replaces the whole text. Everything is selected first, so the next key or insertion
    // overwrites the old name.
    static void typeOver(RenameDlg &dlg, const QString &text)
    {
        dlg.editor->selectAll();
        // Typing an empty string would send no keys and leave the old name in place, so the
        // selection is deleted instead.
        if (text.isEmpty()) {
            // Latin-1 and UTF-8 bytes agree just for ASCII text; a character such as é takes one
            // byte in the first and two in the second.
            QTest::keyClick(dlg.editor, Qt::Key_Delete);
        } else if (text.toLatin1() == text.toUtf8()) {
            QTest::keyClicks(dlg.editor, text);
        } else {
            dlg.editor->insertPlainText(text); // QTest types ASCII only
        }
    }
    // Sends the event straight to the editor, so the outcome does not depend on which window the
    // desktop makes active. sendEvent() returns after delivery, and callers can check the result
    // at once.
    static void loseFocus(RenameDlg &dlg)
    {
        QFocusEvent out(QEvent::FocusOut, Qt::MouseFocusReason);
        QApplication::sendEvent(dlg.editor, &out);
    }
};

} // namespace

TEST_F(RenameDlgTest, SelectsTheNameWithoutItsLastSuffix)
{
    // The cut is at the last dot, so "report.final.docx" keeps "report.final". A dot at the very
    // start does not begin a suffix, and ".profile" is selected whole.
    const struct {
        const char *name;
        const char *selected;
    } cases[] = {{"report.final.docx", "report.final"}, {".profile", ".profile"}, {"README", "README"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        RenameDlg dlg(area(), c.name, QApplication::font());
        EXPECT_TRUE(dlg.isVisible());
        EXPECT_EQ(dlg.editor->textCursor().selectedText(), QString::fromUtf8(c.selected));
        EXPECT_EQ(dlg.initialName, QString::fromUtf8(c.name));
        dlg.reject();
    }
}

TEST_F(RenameDlgTest, EnterAcceptsOnlyANewUsableName)
{
    // Return closes the editor in all of these cases; what differs is whether the dialog counts as
    // accepted. Leaving the name unchanged is not a rename.
    const struct {
        const char *typed; // nullptr: leave the text as it is
        bool accepted;
    } cases[] = {{nullptr, false}, {"", false}, {"b .txt ", true}, {"新名字.txt", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed ? c.typed : "(unchanged)");
        RenameDlg dlg(area(), QStringLiteral("a.txt"), QApplication::font());
        if (c.typed) {
            typeOver(dlg, QString::fromUtf8(c.typed));
        }
        QTest::keyClick(dlg.editor, Qt::Key_Return);
        EXPECT_FALSE(dlg.isVisible());
        EXPECT_EQ(dlg.result() == QDialog::Accepted, c.accepted);
        if (c.accepted) {
            EXPECT_EQ(dlg.editor->toPlainText(), QString::fromUtf8(c.typed)); // as typed, not trimmed
        }
    }
}

TEST_F(RenameDlgTest, NamesThatCannotBeFileNamesAreRefusedWithAMessage)
{
    // A slash separates directories, and "." and ".." already name directories, so none of these
    // can name a file.
    for (const char *bad : {"a/b", "/", ".", ".."}) {
        SCOPED_TRACE(bad);
        RenameDlg dlg(area(), QStringLiteral("a.txt"), QApplication::font());
        typeOver(dlg, QString::fromUtf8(bad));
        QTest::keyClick(dlg.editor, Qt::Key_Return);
        // Still open for a correction, nothing accepted, and the reason shown.
        EXPECT_TRUE(dlg.isVisible());
        EXPECT_NE(dlg.result(), QDialog::Accepted);
        EXPECT_FALSE(RenameDlg::nameProblem(QString::fromUtf8(bad)).isEmpty());
        // The tip must show the same text that nameProblem() gives, so the message has a single
        // source.
        EXPECT_EQ(QToolTip::text(), RenameDlg::nameProblem(QString::fromUtf8(bad)));
        // Leaving the editor with it does not rename either.
        loseFocus(dlg);
        EXPECT_FALSE(dlg.isVisible());
        EXPECT_EQ(dlg.result(), QDialog::Rejected);
        // The tool tip belongs to the application, not to this dialog, so it is dismissed before
        // the next name is tried.
        QToolTip::hideText();
    }
    // Dots are refused just when they are the whole name; "..a" is an ordinary one.
    EXPECT_TRUE(RenameDlg::nameProblem(QStringLiteral("..a")).isEmpty());
    EXPECT_TRUE(RenameDlg::nameProblem(QStringLiteral("a.b")).isEmpty());
}

TEST_F(RenameDlgTest, FocusLossCommitsButNotAfterEscape)
{
    {
        RenameDlg dlg(area(), QStringLiteral("a.txt"), QApplication::font());
        typeOver(dlg, QStringLiteral("b"));
        // Clicking elsewhere counts as finishing the edit, so the changed name is accepted as if
        // Return had been pressed.
        loseFocus(dlg);
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
    }
    {
        RenameDlg dlg(area(), QStringLiteral("a.txt"), QApplication::font());
        typeOver(dlg, QStringLiteral("b"));
        QTest::keyClick(dlg.editor, Qt::Key_Escape);
        EXPECT_TRUE(dlg.cancelled);
        EXPECT_EQ(dlg.result(), QDialog::Rejected);
        // Closing a window can itself take the focus from its editor. A late focus loss must not
        // turn the cancelled edit into a rename.
        loseFocus(dlg);
        EXPECT_EQ(dlg.result(), QDialog::Rejected);
    }
}

TEST_F(RenameDlgTest, GrowsUntilAWrappedNameFits)
{
    const QString name = QStringLiteral("a rather long file name that wraps over several lines.txt");
    RenameDlg dlg(QRect(100, 100, 90, 40), name, QApplication::font());
    // A whole number of text lines, estimated from the document height; at least three shows that
    // the name really wrapped.
    const int lines = dlg.editor->document()->size().height() / QFontMetrics(QApplication::font()).height();
    EXPECT_GE(lines, 3);
    // The dialog needs 4 pixels more than the text, whose fractional height is rounded up so that
    // the last line is not cut. The width stays at 90, so the growth is downwards.
    EXPECT_GE(dlg.height(), 4 + static_cast<int>(std::ceil(dlg.editor->document()->size().height())));
    EXPECT_EQ(dlg.width(), 90);
}

TEST_F(RenameDlgTest, StaysInsideTheWorkArea)
{
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    // Left in place, the 200-pixel editor would end 149 pixels past the work area, since right -
    // 50 + 199 = right + 149. It is moved left until the right edges meet, and its y is kept.
    RenameDlg right(QRect(work.right() - 50, work.top() + 10, 200, 24), QStringLiteral("a"), QApplication::font());
    EXPECT_EQ(right.geometry().right(), work.right());
    EXPECT_EQ(right.y(), work.top() + 10);

    // This one is wider than the work area and cannot fit. The left edge wins, which keeps the
    // start of the name in view.
    RenameDlg wide(QRect(work.left() + 10, work.top(), work.width() + 300, 24), QStringLiteral("a"),
                   QApplication::font());
    EXPECT_EQ(wide.x(), work.left());
}

// The editor lies over its name wherever the name goes: the window the name
// shows in moves, or its owner lays its names out anew; once the name is gone
// the editor closes as Escape closes it, and nothing is renamed. It places
// itself: the window fitting leaves it out.
TEST_F(RenameDlgTest, FollowsItsNameAndClosesAsEscapeOnceTheNameIsGone)
{
    QWidget shownIn;
    shownIn.setGeometry(200, 150, 400, 300);
    shownIn.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shownIn));
    QRect name(40, 60, 120, 24); // in `shownIn`
    bool gone = false;
    // Asked anew each time, so it reflects both a moved window and a moved name. A null rectangle
    // means the name is gone. The lambda refers to locals declared before the dialog, which
    // therefore outlive it.
    const auto where = [&]() -> QRect {
        return gone ? QRect() : QRect(shownIn.mapToGlobal(name.topLeft()), name.size());
    };
    RenameDlg dlg(where(), QStringLiteral("report.txt"), QApplication::font(), &shownIn);
    dlg.followAnchor(&shownIn, where);
    EXPECT_FALSE(platform::isFittedWindow(&dlg));
    EXPECT_EQ(dlg.pos(), where().topLeft());

    shownIn.move(260, 190);
    // The window's move may reach the dialog through later events, so the test runs the event loop
    // until the positions agree.
    EXPECT_TRUE(QTest::qWaitFor([&] { return dlg.pos() == where().topLeft(); }, 10000))
        << dlg.x() << "," << dlg.y();
    name.moveTopLeft(QPoint(40, 160)); // laid out anew
    // Changing the rectangle raises no event of its own; the owner has to announce a new layout.
    // The call is static, so the owner needs no pointer to the open editor.
    RenameDlg::anchorsMoved();
    EXPECT_TRUE(QTest::qWaitFor([&] { return dlg.pos() == where().topLeft(); }, 10000))
        << dlg.x() << "," << dlg.y();
    EXPECT_EQ(dlg.width(), name.width());
    EXPECT_EQ(dlg.result(), 0) << "still open";

    // A changed, usable name is typed first, so that the rejection below shows it being dropped
    // rather than there being nothing to rename.
    typeOver(dlg, QStringLiteral("b"));
    gone = true;
    RenameDlg::anchorsMoved();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dlg.isVisible(); }, 10000));
    EXPECT_TRUE(dlg.cancelled);
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    loseFocus(dlg);
    EXPECT_EQ(dlg.result(), QDialog::Rejected) << "the text typed is dropped";
}

// An owner that opens the editor through a prompt of its own names what it
// follows around the prompt.
TEST_F(RenameDlgTest, AnEditorOpenedInAFollowScopeFollowsItsAnchor)
{
    QWidget shownIn;
    shownIn.setGeometry(200, 150, 400, 300);
    shownIn.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shownIn));
    QPoint at(300, 220);
    // The scope must exist before the dialog is constructed: the dialog takes its anchor from it,
    // and followAnchor() is not called here.
    const RenameDlg::FollowScope following(&shownIn, [&] { return QRect(at, QSize(100, 24)); });
    RenameDlg dlg(QRect(at, QSize(100, 24)), QStringLiteral("a"), QApplication::font());
    at = QPoint(320, 400);
    RenameDlg::anchorsMoved();
    EXPECT_TRUE(QTest::qWaitFor([&] { return dlg.pos() == at; }, 10000)) << dlg.x() << "," << dlg.y();
}
