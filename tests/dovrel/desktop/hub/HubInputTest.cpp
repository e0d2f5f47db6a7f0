// The hub as the desktop's icon view: real mouse and key events on the
// items of real files in the temporary desktop folder.
#include "HubTestFixture.h"

#include "TestShots.h"
#include "core/FakeScreens.h"
#include "dovrel/desktop/menus/DesktopMenu.h"
#include "dovrel/desktop/hub/HubPrompts.h"
#include "dovrel/items/grid/CutState.h"
#include "dovrel/items/grid/DeskPaintState.h"
#include "support/ModalAnswerer.h"
#include "support/QtWait.h"
#include "support/RightClicks.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTextEdit>
#include <QMenu>
#include <QMimeData>

namespace {

// The platform's shell, except that opening an item is only recorded.
class InputRecordingShell : public IItemShell {
public:
    // Shares ownership of the wrapped shell, so the forwarded calls stay valid for as long as this
    // wrapper lives.
    explicit InputRecordingShell(std::shared_ptr<IItemShell> real) : real_(std::move(real)) {}
    ItemIdPtr ParseItem(const QString &p, const QString &n) override { return real_->ParseItem(p, n); }
    bool SpecialFolderDisplayName(int c, QString &n) override { return real_->SpecialFolderDisplayName(c, n); }
    std::uint32_t Attributes(const ItemId &i) override { return real_->Attributes(i); }
    QString DisplayName(const ItemId &i) override { return real_->DisplayName(i); }
    QString InfoTip(const ItemId &i) override { return real_->InfoTip(i); }
    int SystemIconIndex(const ItemId &i) override { return real_->SystemIconIndex(i); }
    QIcon OverlayIcon(const ItemId &i) override { return real_->OverlayIcon(i); }
    // The path is noted before the result is returned, so a launch that is made to fail is
    // recorded as well.
    bool Execute(const ItemId &i, quintptr, bool) override
    {
        opened << i.path;
        return launchWorks;
    }
    QString FileDescription(const QString &p) override { return real_->FileDescription(p); }
    bool RenameSpecialFolder(int c, const QString &n) override { return real_->RenameSpecialFolder(c, n); }

    // Static, so that a test can read and set them without holding the shell object that SetUp()
    // installs. They outlive a single test for the same reason, which is why SetUp() resets both.
    static QStringList opened;
    static bool launchWorks;

private:
    std::shared_ptr<IItemShell> real_;
};

QStringList InputRecordingShell::opened;
bool InputRecordingShell::launchWorks = true;

class HubInputTest : public HubTest {
protected:
    // The base fixture is set up first. After that the prompts that would open a box are replaced
    // by recorders, so a test can count them without anyone answering.
    void SetUp() override
    {
        HubTest::SetUp();
        InputRecordingShell::opened.clear();
        InputRecordingShell::launchWorks = true;
        // The argument is evaluated first: itemShell() still gives the shell in use, and the
        // recorder then takes its place around it.
        setItemShell(std::make_shared<InputRecordingShell>(itemShell()));
        renamed.clear();
        warnings.clear();
        // Returning false with the last argument untouched means no new name was given, so the
        // files keep the names the tests look them up by.
        hubPrompts().rename = [this](const QRect &, const QString &current, const QFont &, QWidget *, QString &) {
            renamed << current;
            return false;
        };
        hubPrompts().warn = [this](QWidget *, const QString &title, const QString &text) {
            warnings << title + QLatin1Char('|') + text;
        };
        showSelectBadge() = true;
    }

    // The prompt lambdas hold this fixture's pointer, so they are reset while it still exists. The
    // base teardown comes last, the reverse of SetUp().
    void TearDown() override
    {
        resetHubPrompts();
        setItemShell(nullptr);
        QApplication::clipboard()->clear();
        HubTest::TearDown();
    }

    // Five files a..e on a shown hub; the recycle bin takes the first cell.
    DVDesktopWindow &shownHub()
    {
        for (const char *n : {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"}) {
            file(QString::fromLatin1(n));
        }
        DVDesktopWindow &h = makeHub();
        hostWidget->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(hostWidget, 60000));
        return h;
    }

    // Takes the file name with its extension. centre() uses the result without a check, so the
    // name must be one of the files on the desktop.
    DeskGridItem *at(const char *name) { return item(desk + QLatin1Char('/') + QLatin1String(name)); }
    QPoint centre(const char *name) { return at(name)->hitRect.center(); }

    // Gives the selected files as letters, in alphabetical order whatever the order of selection:
    // b.txt and c.txt give "bc", nothing gives "". All five items are looked up, so it can be
    // called only while all five are on the desktop.
    std::string selection()
    {
        std::string out;
        for (const char *n : {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"}) {
            if (at(n)->IsSelected()) {
                out += n[0];
            }
        }
        return out;
    }

    // Sets the state directly, without any mouse or key event, so a test can start from a
    // selection that does not depend on the input code it checks. Clearing first makes the result
    // exactly the given letters: select("bc") leaves b.txt and c.txt selected and nothing else.
    void select(const std::string &names)
    {
        hub->items()->CancelAllSelectItems();
        for (char c : names) {
            at(std::string(1, c).append(".txt").c_str())->state |= DeskGridItem::kStateSelected;
        }
    }

    // An empty point of the layer, far from the items.
    QPoint empty() const { return QPoint(900, 600); }

    // Filled by the recorders from SetUp(): renamed holds the current name passed to each rename
    // prompt, and warnings holds each message as "title|text".
    QStringList renamed;
    QStringList warnings;
};

// The Shift rows fit one rule: a click before the last selected item selects from the click to
// that last item, otherwise from the first selected item to the click. So "be" with a click on c
// gives "cde", dropping b, and "bc" with a click on e gives "bcde". With nothing selected there is
// no range to extend, and the selection stays empty.
TEST_F(HubInputTest, ClicksSelectAsTheTableSays)
{
    DVDesktopWindow &h = shownHub();
    const struct {
        const char *before;
        const char *click;
        Qt::KeyboardModifiers mods;
        const char *after;
    } cases[] = {
        {"", "b.txt", Qt::NoModifier, "b"},
        {"bc", "b.txt", Qt::NoModifier, "b"},
        {"b", "c.txt", Qt::ControlModifier, "bc"},
        {"bc", "c.txt", Qt::ControlModifier, "b"},
        {"", "c.txt", Qt::ShiftModifier, ""},
        {"cd", "a.txt", Qt::ShiftModifier, "abcd"},
        {"be", "c.txt", Qt::ShiftModifier, "cde"},
        {"bc", "e.txt", Qt::ShiftModifier, "bcde"},
        {"bd", nullptr, Qt::ControlModifier, "bd"},
        {"bd", nullptr, Qt::ShiftModifier, "bd"},
        {"bd", nullptr, Qt::AltModifier, "bd"},
        {"bd", nullptr, Qt::NoModifier, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.before) + " + " + (c.click ? c.click : "empty") + " mods " +
                     std::to_string(int(c.mods)));
        // Each case sets its own starting selection, so the rows do not depend on their order. A
        // null click stands for a point with no item under it.
        select(c.before);
        const QPoint p = c.click ? centre(c.click) : empty();
        QTest::mouseClick(&h, Qt::LeftButton, c.mods, p);
        EXPECT_EQ(selection(), c.after);
    }
}

// A press cannot yet tell a click from the start of a drag, so narrowing to the clicked item has
// to wait. Here the button comes up without any move, which makes it a click, and only c stays
// selected.
TEST_F(HubInputTest, PressOnASelectedItemKeepsTheSelectionUntilRelease)
{
    DVDesktopWindow &h = shownHub();
    select("bcd");
    QTest::mousePress(&h, Qt::LeftButton, Qt::NoModifier, centre("c.txt"));
    EXPECT_EQ(selection(), "bcd") << "a drag of all three may follow";
    QTest::mouseRelease(&h, Qt::LeftButton, Qt::NoModifier, centre("c.txt"));
    EXPECT_EQ(selection(), "c");
}

TEST_F(HubInputTest, BadgeOfASelectedItemDeselectsItOnPress)
{
    DVDesktopWindow &h = shownHub();
    select("bc");
    const QPoint badge = at("b.txt")->badgeRect.center();
    // The badge must lie inside the hit area, or the press would not land on the item at all.
    ASSERT_TRUE(at("b.txt")->hitRect.contains(badge));
    QTest::mousePress(&h, Qt::LeftButton, Qt::NoModifier, badge);
    EXPECT_EQ(selection(), "c");
    // A release on an item can also narrow the selection to it, as in the test above. After a
    // badge press that must not happen, or b would come back as the only selected item.
    QTest::mouseRelease(&h, Qt::LeftButton, Qt::NoModifier, badge);
    EXPECT_EQ(selection(), "c") << "the release changes nothing";
}

TEST_F(HubInputTest, SlowSecondClickOnTheLabelRenamesButNotRightAfterADoubleClick)
{
    DVDesktopWindow &h = shownHub();
    const QPoint label = at("b.txt")->labelRect.center();
    ASSERT_TRUE(at("b.txt")->hitRect.contains(label));
    // The first click only selects b. The second finds it already selected and lands on its label,
    // and that is what asks for the new name.
    QTest::mouseClick(&h, Qt::LeftButton, Qt::NoModifier, label);
    ASSERT_EQ(selection(), "b");
    QTest::mouseClick(&h, Qt::LeftButton, Qt::NoModifier, label);
    EXPECT_EQ(renamed, QStringList{at("b.txt")->name});

    // Emptied so that the last check sees only what the double click and the click after it cause.
    renamed.clear();
    QTest::mouseDClick(&h, Qt::LeftButton, Qt::NoModifier, label);
    EXPECT_EQ(InputRecordingShell::opened, QStringList{desk + "/b.txt"});
    QTest::mouseClick(&h, Qt::LeftButton, Qt::NoModifier, label);
    EXPECT_TRUE(renamed.isEmpty()) << "within 200 ms of the double click";
    EXPECT_TRUE(warnings.isEmpty());
}

TEST_F(HubInputTest, FailedLaunchShowsTheOpenFailureBox)
{
    DVDesktopWindow &h = shownHub();
    // Only the result of the launch changes; the double click takes the same path as a successful
    // one.
    InputRecordingShell::launchWorks = false;
    QTest::mouseDClick(&h, Qt::LeftButton, Qt::NoModifier, centre("d.txt"));
    ASSERT_EQ(warnings.size(), 1);
    // The recorder joins title and text with a bar, so this one prefix checks the box's title, the
    // start of its sentence and the item's name together.
    EXPECT_TRUE(warnings[0].startsWith(QStringLiteral("打开失败|无法启动「") + at("d.txt")->name + "」。"))
        << warnings[0].toStdString();
    // On this system the place to try it again is the file manager.
    EXPECT_TRUE(warnings[0].contains(QStringLiteral("文件管理器"))) << warnings[0].toStdString();
    EXPECT_FALSE(warnings[0].contains(QStringLiteral("资源管理器"))) << warnings[0].toStdString();
}

TEST_F(HubInputTest, RightClickSelectsTheItemAloneAndOnEmptyDesktopClears)
{
    DVDesktopWindow &h = shownHub();
    // Every menu that opens is noted and closed again.
    QStringList menus;
    // The timer keeps firing while a menu runs its own event loop, so a menu that holds up
    // sendEvent() is still noted and closed. Without it the test could wait there for good.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
            // The two menus are told apart by their last entry. Only the first and last notes are
            // compared, so noting one menu twice does no harm.
            menus << menu->actions().last()->text();
            menu->close();
        }
    });
    closer.start(10);
    select("bc");
    QTest::mousePress(&h, Qt::RightButton, Qt::NoModifier, centre("d.txt"));
    EXPECT_EQ(selection(), "d");
    QTest::mouseRelease(&h, Qt::RightButton, Qt::NoModifier, centre("d.txt"));
    // The mouse events sent through QTest to a widget bring no context menu event with them, so
    // the request is built and sent by hand.
    QContextMenuEvent onItem(QContextMenuEvent::Mouse, centre("d.txt"), h.mapToGlobal(centre("d.txt")));
    QApplication::sendEvent(&h, &onItem);
    EXPECT_EQ(h.lastMenuPos(), centre("d.txt"));
    select("bc");
    // The counterpart of the press on d above: b already belongs to the selection, so the menu can
    // apply to both items.
    QTest::mousePress(&h, Qt::RightButton, Qt::NoModifier, centre("b.txt"));
    EXPECT_EQ(selection(), "bc") << "a selected item keeps the selection";
    QTest::mouseRelease(&h, Qt::RightButton, Qt::NoModifier, centre("b.txt"));
    QTest::mouseClick(&h, Qt::RightButton, Qt::NoModifier, empty());
    EXPECT_EQ(selection(), "");
    QContextMenuEvent onDesktop(QContextMenuEvent::Mouse, empty(), h.mapToGlobal(empty()));
    QApplication::sendEvent(&h, &onDesktop);
    EXPECT_EQ(menus.first(), QStringLiteral("属性")) << "the item menu";
    EXPECT_EQ(menus.last(), QStringLiteral("显示更多选项")) << "the desktop menu";
}

// The Recycle Bin is no file, yet a right-click on it gives its menu, whose
// "打开" opens it as a double-click does, and says so when that fails.
TEST_F(HubInputTest, TheRecycleBinsItemMenuOpensIt)
{
    DVDesktopWindow &h = shownHub();
    DeskGridItem *bin = h.items()->recycleBinItem;
    ASSERT_NE(bin, nullptr);
    // rightClickMenu() is given the window here, so the point is translated from the hub's
    // coordinates to the window's.
    const QPoint spot = h.mapTo(h.window(), bin->hitRect.center());
    EXPECT_EQ(dvtest::rightClickMenu(h.window(), spot), (QStringList{"打开", "重命名", "加为待办"}));

    QTest::mouseDClick(&h, Qt::LeftButton, Qt::NoModifier, bin->hitRect.center());
    ASSERT_EQ(InputRecordingShell::opened.size(), 1);
    // Whatever path the double click opened becomes the expected value, so the test needs no
    // knowledge of how the bin is addressed. The menu's entry must then add the same path a second
    // time.
    const QString binOpened = InputRecordingShell::opened.first();
    // Built without being shown. The menu owns its actions, so it has to stay alive until the last
    // use of open below.
    std::unique_ptr<QMenu> menu(h.desktopMenu()->BuildItemMenu(bin));
    ASSERT_NE(menu, nullptr);
    QAction *open = menu->actions().first();
    h.desktopMenu()->RunItemMenuChoice(open, bin);
    EXPECT_EQ(InputRecordingShell::opened, (QStringList{binOpened, binOpened}));
    EXPECT_TRUE(warnings.isEmpty());

    InputRecordingShell::launchWorks = false;
    h.desktopMenu()->RunItemMenuChoice(open, bin);
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].startsWith(QStringLiteral("打开失败|")) && warnings[0].contains(bin->name))
        << warnings[0].toStdString();
}

// A child of the hub that shows no menu of its own (a floating window's frame,
// a box's title) leaves a right-click unused: it ends at the hub, which shows
// nothing there and hands nothing on to the host.
TEST_F(HubInputTest, ARightClickAChildLeftUnusedEndsAtTheHub)
{
    DVDesktopWindow &h = shownHub();
    // Counts the context menu events that arrive at the host and returns false, so it watches
    // without stopping any of them.
    struct HostMenuRequests : QObject {
        int count = 0;
        bool eventFilter(QObject *, QEvent *e) override
        {
            count += e->type() == QEvent::ContextMenu;
            return false;
        }
    } reached;
    hostWidget->installEventFilter(&reached);
    auto *frame = new QWidget(&h);
    frame->setGeometry(300, 200, 300, 200);
    auto *title = new QLabel(QStringLiteral("工具箱"), frame);
    title->setGeometry(10, 10, 200, 30);
    frame->show();
    frame->raise();
    dvtest::MenusOpened opened;
    // Qt passes an unaccepted context menu event on from a widget to its parent. From the title it
    // climbs through the frame to the hub, from the frame straight to the hub. The hub has to
    // accept it, or it would climb on to the host and be counted there.
    for (QWidget *part : {static_cast<QWidget *>(title), frame}) {
        const QPoint local(15, 15);
        QContextMenuEvent request(QContextMenuEvent::Mouse, local, part->mapToGlobal(local));
        QApplication::sendEvent(part, &request);
        EXPECT_TRUE(request.isAccepted());
    }
    QApplication::processEvents();
    EXPECT_EQ(reached.count, 0);
    // The streamed text is evaluated only when the check fails, so first() is never called on an
    // empty list.
    EXPECT_TRUE(opened.menus().isEmpty()) << opened.menus().first().join(QLatin1Char('|')).toStdString();
    hostWidget->removeEventFilter(&reached);
}

TEST_F(HubInputTest, AWidgetThatGoesWithTheKeyboardGivesItBackAndNoOtherPanelTakesIt)
{
    DVDesktopWindow &h = shownHub();
    // A panel with an editor, and beside it a note-like panel made after it,
    // so that it is next in the window's chain; an editor made later inside
    // the first panel, as a rename editor is.
    auto *panel = new QWidget(&h);
    panel->setGeometry(300, 200, 300, 200);
    auto *field = new QLineEdit(panel);
    field->setGeometry(10, 10, 200, 30);
    auto *note = new QTextEdit(&h);
    note->setGeometry(650, 200, 200, 200);
    auto *late = new QLineEdit(panel);
    late->setGeometry(10, 60, 200, 30);
    auto *holder = new QWidget(&h);
    // The holder accepts focus itself, while the panel keeps a plain widget's default of not
    // taking any. That difference decides who gets the keyboard when an editor inside each of them
    // is hidden.
    holder->setFocusPolicy(Qt::StrongFocus);
    holder->setGeometry(300, 450, 300, 100);
    auto *inner = new QLineEdit(holder);
    inner->setGeometry(10, 10, 200, 30);
    for (QWidget *w : {panel, static_cast<QWidget *>(note), holder}) {
        w->show();
    }
    hostWidget->activateWindow();
    // A widget has the keyboard focus only while its window is active, so the waits for hasFocus()
    // below depend on this one.
    ASSERT_TRUE(dvtest::waitWithEvents([&] { return hostWidget->isActiveWindow(); }, 60000));

    struct Case {
        QWidget *focused;
        QWidget *hidden;
        QWidget *expected;
    };
    // Focus should go to the nearest visible ancestor that accepts it. Hiding late skips the panel
    // and reaches the hub; hiding inner stops at its holder; hiding the whole panel or the whole
    // holder leaves the hub. Left to itself, Qt would move on along the tab chain, where the note
    // is waiting.
    for (const Case &c : {Case{late, late, &h}, Case{field, panel, &h}, Case{inner, inner, holder},
                          Case{inner, holder, &h}}) {
        // Earlier cases leave widgets hidden, and a hidden widget cannot take focus, so they are
        // shown again before each case.
        for (QWidget *w : {panel, static_cast<QWidget *>(note), holder, static_cast<QWidget *>(late),
                           static_cast<QWidget *>(inner)}) {
            w->show();
        }
        c.focused->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(dvtest::waitWithEvents([&] { return c.focused->hasFocus(); }, 60000));
        c.hidden->hide();
        QApplication::processEvents();
        EXPECT_EQ(QApplication::focusWidget(), c.expected)
            << "focus went to " << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className()
                                                                : "nothing");
        // Types into whatever has the focus now, as a user would. The note has to stay empty,
        // since letters landing there would change a text nobody meant to edit.
        QTest::keyClicks(QApplication::focusWidget() ? QApplication::focusWidget() : hostWidget, QStringLiteral("zq"));
        EXPECT_TRUE(note->toPlainText().isEmpty()) << note->toPlainText().toStdString();
    }
    // Each goes together with the editors inside it; the hub itself stays for the fixture to
    // remove.
    delete panel;
    delete note;
    delete holder;
}

TEST_F(HubInputTest, DoubleClickOnEmptyDesktopHidesIconsOnlyWhenSwitchedOn)
{
    DVDesktopWindow &h = shownHub();
    // First with the setting as it comes, where the double click must change nothing, then with it
    // switched on.
    QTest::mouseDClick(&h, Qt::LeftButton, Qt::NoModifier, empty());
    EXPECT_FALSE(h.items()->iconsHidden);
    h.setDblClickHideIcons(true);
    QTest::mouseDClick(&h, Qt::LeftButton, Qt::NoModifier, empty());
    EXPECT_TRUE(h.items()->iconsHidden);

    QStringList entries;
    // Queued before the event is sent, because sendEvent() may not return until the menu is
    // closed; the callback then runs from the menu's own loop. The assertion inside leaves only
    // the callback. If no menu came, entries would stay empty and the comparison below would fail.
    QTimer::singleShot(0, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        for (QAction *a : menu->actions()) {
            entries << a->text();
        }
        dvtest::saveTestShot(menu->grab().toImage(), QStringLiteral("hub_hidden_icons_menu"));
        menu->actions().front()->trigger();
        menu->close();
    });
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, empty(), h.mapToGlobal(empty()));
    QApplication::sendEvent(&h, &menuEvent);
    EXPECT_EQ(entries, QStringList{QStringLiteral("显示桌面图标")});
    EXPECT_FALSE(h.items()->iconsHidden) << "the entry shows the icons again";
}

TEST_F(HubInputTest, RubberBandSelectsTheItemsItMeets)
{
    DVDesktopWindow &h = shownHub();
    // The band starts on empty desktop, 30 pixels to the right of b's cell, because a press on an
    // item would not begin one. Its start is one pixel below the top of b's hit area and its end
    // is c's centre, so it meets b and c but no other item.
    const QPoint from(at("b.txt")->cellRect.right() + 30, at("b.txt")->hitRect.top() + 1);
    const QPoint to = at("c.txt")->hitRect.center();
    QTest::mousePress(&h, Qt::LeftButton, Qt::NoModifier, from);
    // A drag reaches a widget as a move with no changed button and the left button still held;
    // both are set here by hand.
    QMouseEvent move(QEvent::MouseMove, to, h.mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&h, &move);
    EXPECT_FALSE(h.rubberBand.isNull());
    EXPECT_EQ(selection(), "bc");
    QTest::mouseRelease(&h, Qt::LeftButton, Qt::NoModifier, to);
    EXPECT_TRUE(h.rubberBand.isNull());
    EXPECT_EQ(selection(), "bc");
}

TEST_F(HubInputTest, DeleteGoesToTheTrashAndShiftDeleteAsksFirst)
{
    DVDesktopWindow &h = shownHub();
    select("b");
    QTest::keyClick(&h, Qt::Key_Delete);
    const QString trashed = QString::fromStdString(env().dataHome()) + "/Trash/files/b.txt";
    // The file is moved while events are processed, so both ends are awaited: it must be in the
    // trash and gone from the desktop.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return QFileInfo::exists(trashed) && !QFileInfo::exists(desk + "/b.txt"); }, 60000));

    int asked = 0;
    bool answer = false;
    // Captures the local variables by reference, so setting answer to true further down changes
    // the reply of this same prompt.
    hubPrompts().confirmPermanentDelete = [&](QWidget *, const QStringList &paths) {
        EXPECT_EQ(paths, QStringList{desk + "/c.txt"});
        ++asked;
        return answer;
    };
    select("c");
    QTest::keyClick(&h, Qt::Key_Delete, Qt::ShiftModifier);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(QFileInfo::exists(desk + "/c.txt")) << "refused: nothing deleted";
    answer = true;
    QTest::keyClick(&h, Qt::Key_Delete, Qt::ShiftModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !QFileInfo::exists(desk + "/c.txt"); }, 60000));
    // Deleting for good must not leave a copy in the trash on the way.
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(env().dataHome()) + "/Trash/files/c.txt"));
}

// A file where the Trash folder should be: Delete says why and offers to
// delete for good, as file managers do; the file goes only when the user says so.
TEST_F(HubInputTest, DeleteThatTheTrashRefusesSaysWhyAndDeletesForGoodOnlyWhenAsked)
{
    DVDesktopWindow &h = shownHub();
    const std::string trash = env().dataHome() + "/Trash";
    ASSERT_TRUE(dvtest::writeFile(trash, "not a folder"));
    // Cancelling comes first, because b.txt must still be there for the second round, which
    // deletes it.
    for (const QString &choice : {QStringLiteral("取消"), QStringLiteral("永久删除")}) {
        SCOPED_TRACE(choice.toStdString());
        select("b");
        QImage shot;
        dvtest::ModalAnswerer answerer(
            [&](QWidget *dialog) {
                // The picture is taken before the button is clicked, since the click closes the
                // box.
                if (shot.isNull()) {
                    shot = dialog->grab().toImage();
                }
                dvtest::ModalAnswerer::clickButton(choice)(dialog);
            },
            dvtest::ModalAnswerer::closeMenu());
        QTest::keyClick(&h, Qt::Key_Delete);
        ASSERT_TRUE(QTest::qWaitFor([&] { return answerer.dialogCount() >= 1; }, 60000)) << "no box came";
        EXPECT_EQ(answerer.dialogTitles(), QStringList{QStringLiteral("无法移到回收站")});
        ASSERT_EQ(answerer.dialogTexts().size(), 1);
        EXPECT_TRUE(answerer.dialogTexts().front().startsWith(
            QStringLiteral("「b.txt」无法移到回收站：回收站的位置上是一个文件，不是文件夹：\n%1\n\n").arg(QString::fromStdString(trash))))
            << answerer.dialogTexts().front().toStdString();
        if (choice == QStringLiteral("取消")) {
            dvtest::saveTestShot(shot, QStringLiteral("hub_trash_refused"));
            // That nothing happens cannot be waited for as an event, so a deletion running late
            // gets 300 ms to show itself.
            QTest::qWait(300);
            EXPECT_TRUE(QFileInfo::exists(desk + "/b.txt")) << "nothing deleted without the user's word";
        } else {
            EXPECT_TRUE(QTest::qWaitFor([&] { return !QFileInfo::exists(desk + "/b.txt"); }, 60000));
        }
    }
    // The file in the trash's place belongs to the user and must come through both rounds
    // unchanged.
    EXPECT_EQ(dvtest::readFile(trash), "not a folder");
}

TEST_F(HubInputTest, CutPutsBothFormatsOnTheClipboardAndFadesTheItems)
{
    DVDesktopWindow &h = shownHub();
    select("ac");
    QTest::keyClick(&h, Qt::Key_X, Qt::ControlModifier);
    const QMimeData *mime = QApplication::clipboard()->mimeData();
    ASSERT_NE(mime, nullptr);
    EXPECT_EQ(mime->urls().size(), 2);
    // QByteArray(1, 2) is one byte of value 2, not two bytes. Only the first byte of the data is
    // compared: 2 after a cut, 1 after the copy further down.
    EXPECT_EQ(mime->data(QString::fromLatin1(kDropEffectMime)).left(1), QByteArray(1, 2));
    EXPECT_TRUE(mime->data(QString::fromLatin1(kGnomeCopiedFilesMime)).startsWith("cut\n"));
    EXPECT_TRUE(at("a.txt")->IsCut());
    EXPECT_TRUE(at("c.txt")->IsCut());
    EXPECT_FALSE(at("b.txt")->IsCut());
    dvtest::saveTestShot(h.grab(QRect(0, 0, 300, 500)).toImage(), QStringLiteral("hub_cut_items"));

    QTest::keyClick(&h, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->mimeData()->data(QString::fromLatin1(kDropEffectMime)).left(1), QByteArray(1, 1));
    // Copying replaces the cut on the clipboard, so the faded look has to go from the items as
    // well.
    EXPECT_FALSE(at("a.txt")->IsCut());
}

TEST_F(HubInputTest, KeysRenameSelectAllAndRefresh)
{
    startDiagnostics();
    DVDesktopWindow &h = shownHub();
    select("d");
    QTest::keyClick(&h, Qt::Key_F2);
    EXPECT_EQ(renamed, QStringList{at("d.txt")->name});
    QTest::keyClick(&h, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(selection(), "abcde");
    // Escape lets go of the whole selection, and the highlight goes with it.
    const QImage highlighted = h.grab(at("a.txt")->cellRect).toImage();
    QTest::keyClick(&h, Qt::Key_Escape);
    EXPECT_EQ(selection(), "");
    const QImage after = h.grab(at("a.txt")->cellRect).toImage();
    dvtest::saveTestShot(after, QStringLiteral("hub_escape_clears_selection"));
    EXPECT_NE(after, highlighted) << "the item still looks selected";
    QTest::keyClick(&h, Qt::Key_F5);
    // Read straight after the key, without waiting, because the icons are hidden only for the
    // length of the blink.
    EXPECT_TRUE(h.items()->iconsHidden) << "the refresh blink";
}

TEST_F(HubInputTest, EventsOverAChildWindowAreLeftToItAndLogged)
{
    startDiagnostics();
    DVDesktopWindow &h = shownHub();
    auto *box = new QWidget(&h);
    box->setObjectName(QStringLiteral("box"));
    // Covers the whole of b's cell with 5 pixels to spare on each side, so b's centre lies under
    // the box.
    box->setGeometry(at("b.txt")->cellRect.adjusted(-5, -5, 5, 5));
    box->show();
    select("");
    // The click is sent straight to the hub although the box lies on top, so the hub itself must
    // notice the child at that point and leave the selection alone.
    QTest::mouseClick(&h, Qt::LeftButton, Qt::NoModifier, centre("b.txt"));
    EXPECT_EQ(selection(), "") << "the click belongs to the box";
    // The log has to be flushed before it is read; the newest matching line must name the box as
    // the widget found there.
    flushDiagLog();
    const auto lines = screentest::diagTextsStartingWith(DiagCategory::Interaction, "[press] ignored reason=not-desktop");
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("QWidget(obj='box' vis=1"), std::string::npos) << lines.back();
}

} // namespace
