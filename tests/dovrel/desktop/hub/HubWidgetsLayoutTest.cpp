// The widget layout document: what the hub writes for its child widgets,
// how it places them again, and when it does neither.
#include "HubTestFixture.h"

#include "core/FakeScreens.h"
#include "dovrel/core/base/FileUtil.h"
#include "dovrel/core/desktop/HubChildPlace.h"
#include "dovrel/core/desktop/TodoManager.h"

#include <QFile>
#include <QLabel>

#include <cerrno>
#include <cstring>

namespace {

// Stands for the to-do window: folded, it remembers its full rectangle.
class WidgetsFakeTodo : public QFrame, public ITodoWindowGeometry {
public:
    using QFrame::QFrame;
    // A default QRect stands for "no full size known"; some cases below return it on purpose.
    QRect fullSizeRect() const override { return full; }
    QRect full;
};

// Sets up a position file path that each test may change or clear. The hub derives its document
// path from it, so docPath is the expected value and is not handed to the hub.
class HubWidgetsTest : public HubTest {
protected:
    void SetUp() override
    {
        HubTest::SetUp();
        folder = QString::fromStdString(env().root()) + QStringLiteral("/boxpos");
        QDir().mkpath(folder);
        // The document sits in the same folder under a name that differs in one part:
        // "userv1-box-pos-K1.json" gives "userv1-widgets-K1.json". The path is a static member, so
        // it is set again for each test.
        RecordingBoxLayer::positionPath = folder + QStringLiteral("/userv1-box-pos-K1.json");
        docPath = folder + QStringLiteral("/userv1-widgets-K1.json");
    }

    // The hub shown, with its first restore behind it (saving allowed).
    DVDesktopWindow &readyHub()
    {
        DVDesktopWindow &h = makeHub();
        // The host and the hub are shown before any child is made: Qt counts a child as visible
        // only when its ancestors are, and an unforced save leaves out hidden children.
        hostWidget->show();
        h.show();
        // With no document on disk this restore moves nothing; it only opens the way for saving.
        h.RestoreWidgetsLayout();
        return h;
    }

    // Makes a direct child of the hub, which owns it, so makeHub() must have run first. The order
    // of the calls matters: children of one class get their ordinals in the order they are made.
    template <class W = QLabel>
    W *child(const QRect &geometry, bool visible = true)
    {
        auto *w = new W(hub);
        w->setGeometry(geometry);
        w->setVisible(visible);
        return w;
    }

    std::string doc() const { return dvtest::readFile(docPath.toStdString()); }
    // A failed ASSERT_TRUE leaves only this helper: the failure is recorded, but the calling test
    // runs on.
    void writeDoc(const std::string &text) const { ASSERT_TRUE(dvtest::writeFile(docPath.toStdString(), text)); }

    QString folder;
    QString docPath;
};

TEST_F(HubWidgetsTest, PathSitsBesideTheBoxPositionsOfTheSlot)
{
    DVDesktopWindow &h = makeHub();
    EXPECT_EQ(h.WidgetsLayoutPath(), docPath);
    // The path is worked out anew at each call, so clearing the position path empties it at once.
    RecordingBoxLayer::positionPath.clear();
    EXPECT_EQ(h.WidgetsLayoutPath(), QString()) << "no positions requested yet";
}

TEST_F(HubWidgetsTest, OneChildIsWrittenAsCompactTextWithSortedKeys)
{
    readyHub();
    child(QRect(10, 20, 200, 100));
    hub->SaveWidgetsLayout(false);
    // The geometry is x, y, width, height, and the ordinal counts from 0 within the class.
    EXPECT_EQ(doc(), R"({"schema":1,"widgets":[{"cls":"QLabel","geo":"10,20,200,100","idx":0}]})");

    // An unchanged layout is not written again by the timer.
    std::remove(docPath.toStdString().c_str());
    // The file is gone, yet an unforced save does not bring it back: it goes by the text it last
    // wrote, not by what is on disk.
    hub->SaveWidgetsLayout(false);
    EXPECT_FALSE(QFileInfo::exists(docPath));
    hub->SaveWidgetsLayout(true);
    EXPECT_TRUE(QFileInfo::exists(docPath)) << "a forced save always writes";
}

TEST_F(HubWidgetsTest, WindowsBoxesAndShadowsAreNotWidgets)
{
    readyHub();
    child(QRect(1, 2, 30, 40));
    // This label and the next have the class of the plain one and are visible too, so only their
    // properties keep them out. Counted by class alone they would be ordinals 1 and 2.
    child(QRect(5, 5, 50, 50))->setProperty("testBoxId", QStringLiteral("box"));
    child(QRect(6, 6, 50, 50))->setProperty("testBoxShadow", true);
    // Qt::Tool makes this a window of its own although the hub is its parent, so being in the
    // hub's child list is not enough to be written.
    auto *window = new QLabel(hub, Qt::Tool);
    window->show();
    hub->SaveWidgetsLayout(false);
    EXPECT_EQ(doc(), R"({"schema":1,"widgets":[{"cls":"QLabel","geo":"1,2,30,40","idx":0}]})");
    delete window;
}

TEST_F(HubWidgetsTest, ChildrenOfOneClassComeBackByIndexAndAreLogged)
{
    startDiagnostics();
    // The entries stand in reverse, ordinal 1 first, so matching them by their place in the array
    // would swap the two rectangles.
    writeDoc(R"({"schema":1,"widgets":[{"cls":"QLabel","geo":"100,110,120,130","idx":1},)"
             R"({"cls":"QLabel","geo":"10,11,12,13","idx":0}]})");
    DVDesktopWindow &h = makeHub();
    QLabel *first = child(QRect(0, 0, 5, 5));
    QLabel *second = child(QRect(0, 0, 5, 5));
    // The hub was not shown here, so neither label is visible; the restore places them all the
    // same.
    h.RestoreWidgetsLayout();
    EXPECT_EQ(first->geometry(), QRect(10, 11, 12, 13));
    EXPECT_EQ(second->geometry(), QRect(100, 110, 120, 130));
    EXPECT_TRUE(h.widgetsLayoutReady());
    EXPECT_EQ(h.lastWidgetsLayoutText(), QString()) << "the next save rewrites from the windows";
    // The log is flushed before its lines are read, so that the restore's line is there to find.
    flushDiagLog();
    const auto lines = screentest::diagTextsStartingWith(DiagCategory::Config, "RestoreWidgetsLayout");
    ASSERT_EQ(lines.size(), 1u);
    // The log follows the ordinals of the windows, not the order of entries in the document.
    EXPECT_EQ(lines[0], "RestoreWidgetsLayout userv1-widgets-K1.json | QLabel#0=10,11 12x13 ; QLabel#1=100,110 120x130");
}

// Bringing a window to the front (a click, a screen change that moves it
// over another) changes the stack, never which entry is whose: the windows of
// one class keep the ordinals of the order they came in.
TEST_F(HubWidgetsTest, AWindowBroughtToTheFrontKeepsItsOwnEntry)
{
    readyHub();
    QLabel *first = child(QRect(10, 20, 200, 100));
    QLabel *second = child(QRect(300, 20, 200, 100));
    hub->SaveWidgetsLayout(true);
    const std::string before = doc();
    EXPECT_EQ(before, R"({"schema":1,"widgets":[{"cls":"QLabel","geo":"10,20,200,100","idx":0},)"
                      R"({"cls":"QLabel","geo":"300,20,200,100","idx":1}]})");
    // Qt moves a raised child to the end of its parent's child list. Ordinals counted from that
    // list would now make this label number 1 and swap the two entries.
    first->raise();
    ASSERT_EQ(hub->children().last(), first) << "the stack changed";
    // Forced, so the text compared is one written after the raise even though the layout is the
    // same.
    hub->SaveWidgetsLayout(true);
    EXPECT_EQ(doc(), before);

    // Read back: each goes to its own place, raised or not.
    first->setGeometry(0, 0, 5, 5);
    // Both are moved off their stored places, so a restore that did nothing would show.
    second->setGeometry(0, 0, 5, 5);
    hub->RestoreWidgetsLayout();
    EXPECT_EQ(first->geometry(), QRect(10, 20, 200, 100));
    EXPECT_EQ(second->geometry(), QRect(300, 20, 200, 100));
}

// Notes are made newest first: the order of their windows changes between
// runs, and each must still find its own entry.
TEST_F(HubWidgetsTest, NamedChildrenComeBackByNameWhateverTheirOrder)
{
    readyHub();
    QLabel *a = child(QRect(100, 150, 340, 240));
    setHubChildId(a, QStringLiteral("note-a"));
    QLabel *plain = child(QRect(5, 5, 50, 50));
    QLabel *b = child(QRect(800, 200, 400, 300));
    setHubChildId(b, QStringLiteral("note-b"));
    hub->SaveWidgetsLayout(false);
    const std::string written = doc();
    // Named and unnamed windows of a class are counted apart: note-a is 0 and note-b is 1 among
    // the named, while the plain label between them is 0 among the unnamed.
    EXPECT_EQ(written, R"({"schema":1,"widgets":[{"cls":"QLabel","geo":"100,150,340,240","id":"note-a","idx":0},)"
                       R"({"cls":"QLabel","geo":"5,5,50,50","idx":0},)"
                       R"({"cls":"QLabel","geo":"800,200,400,300","id":"note-b","idx":1}]})")
        << "the unnamed label stays ordinal 0 of its class";

    // Next run: B made first, then the plain label, then A.
    delete a;
    delete plain;
    delete b;
    // By ordinal this label would be the first named one and take note-a's rectangle; its name
    // must lead it to 800,200 instead.
    QLabel *b2 = child(QRect(0, 0, 9, 9));
    setHubChildId(b2, QStringLiteral("note-b"));
    QLabel *plain2 = child(QRect(0, 0, 9, 9));
    QLabel *a2 = child(QRect(0, 0, 9, 9));
    setHubChildId(a2, QStringLiteral("note-a"));
    QLabel *c = child(QRect(1, 2, 30, 40));
    setHubChildId(c, QStringLiteral("note-c"));
    hub->RestoreWidgetsLayout();
    EXPECT_EQ(a2->geometry(), QRect(100, 150, 340, 240));
    EXPECT_EQ(b2->geometry(), QRect(800, 200, 400, 300));
    EXPECT_EQ(plain2->geometry(), QRect(5, 5, 50, 50));
    EXPECT_EQ(c->geometry(), QRect(1, 2, 30, 40)) << "a window never written is left alone";

    // A document of an older run names windows by ordinal only: a named
    // window is never placed by one.
    writeDoc(R"({"schema":1,"widgets":[{"cls":"QLabel","geo":"7,7,70,70","idx":0},)"
             R"({"cls":"QLabel","geo":"8,8,80,80","idx":1}]})");
    // The entry with ordinal 0 goes to the only unnamed label. Ordinal 1 finds no unnamed label to
    // take it, so it is passed over and the named ones stay put.
    hub->RestoreWidgetsLayout();
    EXPECT_EQ(plain2->geometry(), QRect(7, 7, 70, 70));
    EXPECT_EQ(b2->geometry(), QRect(800, 200, 400, 300));
    EXPECT_EQ(a2->geometry(), QRect(100, 150, 340, 240));
}

TEST_F(HubWidgetsTest, AWindowPlacedByItsOwnStoreKeepsThatPlace)
{
    startDiagnostics();
    writeDoc(R"({"schema":1,"widgets":[{"cls":"QLabel","geo":"10,11,120,130","idx":0},)"
             R"({"cls":"QFrame","geo":"20,21,220,230","idx":0}]})");
    DVDesktopWindow &h = makeHub();
    QLabel *toolbox = child(QRect(600, 500, 300, 250));
    // The document has an entry for this label too, so it is the mark that holds it in place, not
    // the lack of an entry. The log then says "own" where the rectangle would stand.
    setHubChildOwnPlace(toolbox, true);
    QFrame *other = child<QFrame>(QRect(0, 0, 5, 5));
    setHubChildOwnPlace(other, false);
    h.RestoreWidgetsLayout();
    EXPECT_EQ(toolbox->geometry(), QRect(600, 500, 300, 250)) << "the place its own store gave it holds";
    EXPECT_EQ(other->geometry(), QRect(20, 21, 220, 230)) << "no place of its own: the document places it";
    flushDiagLog();
    const auto lines = screentest::diagTextsStartingWith(DiagCategory::Config, "RestoreWidgetsLayout");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "RestoreWidgetsLayout userv1-widgets-K1.json | QLabel#0=own ; QFrame#0=20,21 220x230");
}

TEST_F(HubWidgetsTest, HiddenChildIsDroppedByTheTimerKeptByAForcedSaveAndPlacedOnRestore)
{
    readyHub();
    child(QRect(1, 1, 10, 10));
    QFrame *frame = child<QFrame>(QRect(2, 2, 20, 20));
    hub->SaveWidgetsLayout(false);
    const std::string both = doc();
    ASSERT_NE(both.find("QFrame"), std::string::npos);

    frame->hide();
    // The rectangle changes while the frame is hidden, so a forced save that wrote the current
    // geometry would give 3,3,30,30 and not the earlier 2,2,20,20.
    frame->setGeometry(3, 3, 30, 30);
    hub->SaveWidgetsLayout(true);
    EXPECT_EQ(doc(), both) << "the forced save keeps the hidden frame's entry";
    hub->SaveWidgetsLayout(false);
    EXPECT_EQ(doc(), R"({"schema":1,"widgets":[{"cls":"QLabel","geo":"1,1,10,10","idx":0}]})");

    // The last save dropped the frame's entry, so the text holding both is put back before the
    // restore.
    writeDoc(both);
    hub->RestoreWidgetsLayout();
    EXPECT_EQ(frame->geometry(), QRect(2, 2, 20, 20)) << "hidden children are placed too";
    EXPECT_FALSE(frame->isVisible());
}

TEST_F(HubWidgetsTest, EntriesWithoutFourPartsOrWithoutAreaOrPastAnyScreenAreNotApplied)
{
    // An expected 1,1,9,9 means the entry was refused, as that is where the label starts. A part
    // that is not a number reads as 0 and does not refuse the entry: "x,6,70,80" places the label
    // at 0,6. The last two cases mark the limit: 16777217 is refused as a height, while -16777216
    // is taken as a position.
    const struct {
        const char *geo;
        QRect expected;
    } cases[] = {
        {"5,6,70,80", QRect(5, 6, 70, 80)},
        {"5,6,70", QRect(1, 1, 9, 9)},
        {"5,6,0,80", QRect(1, 1, 9, 9)},
        {"5,6,70,-3", QRect(1, 1, 9, 9)},
        {"5,6,70,80,9", QRect(1, 1, 9, 9)},
        {"x,6,70,80", QRect(0, 6, 70, 80)},
        // Corners past the integers a rectangle is measured in: no place.
        {"2147483647,6,70,80", QRect(1, 1, 9, 9)},
        {"5,-2147483648,70,80", QRect(1, 1, 9, 9)},
        {"5,6,2147483647,80", QRect(1, 1, 9, 9)},
        // Far past any screen, though it would fit.
        {"5,6,70,16777217", QRect(1, 1, 9, 9)},
        {"-16777216,6,70,80", QRect(-16777216, 6, 70, 80)},
    };
    DVDesktopWindow &h = makeHub();
    QLabel *label = child(QRect(1, 1, 9, 9));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.geo);
        // Put back on each turn; otherwise a refused entry would leave the rectangle of the case
        // before it.
        label->setGeometry(1, 1, 9, 9);
        writeDoc(std::string(R"({"schema":1,"widgets":[{"cls":"QLabel","geo":")") + c.geo + R"(","idx":0}]})");
        h.RestoreWidgetsLayout();
        EXPECT_EQ(label->geometry(), c.expected);
    }
}

TEST_F(HubWidgetsTest, ToDoWindowKeepsItsFullSizeAgainstASmallStoredRectangle)
{
    readyHub();
    // The fake has no Q_OBJECT of its own, so Qt reports its class as QFrame, and that is the name
    // in the document.
    auto *todo = child<WidgetsFakeTodo>(QRect(10, 10, 300, 40));
    todo->full = QRect(10, 10, 300, 400);
    hub->SaveWidgetsLayout(false);
    EXPECT_EQ(doc(), R"({"schema":1,"widgets":[{"cls":"QFrame","geo":"10,10,300,400","idx":0}]})")
        << "a folded to-do window is written at its full size";

    // With a reference of 300 by 400, four fifths is 240 by 320. A stored 200 by 300 is below
    // both, so the whole reference is applied, position included. A width of 240 or a height of
    // 320 is not below its limit, and one such side is enough for the stored rectangle to stand.
    const struct {
        const char *geo;
        QRect full;
        QRect expected;
    } cases[] = {
        // Below four fifths both ways: the reference (full size while folded) is applied.
        {"50,60,200,300", QRect(10, 10, 300, 400), QRect(10, 10, 300, 400)},
        {"50,60,200,300", QRect(), QRect(0, 0, 300, 400)},
        // Four fifths or more in one direction: the stored rectangle stands.
        {"50,60,240,300", QRect(), QRect(50, 60, 240, 300)},
        {"50,60,200,320", QRect(), QRect(50, 60, 200, 320)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.geo);
        todo->full = c.full;
        // When the full size is empty this geometry is the reference, which is why the second case
        // ends at 0,0,300,400 and the first at 10,10.
        todo->setGeometry(0, 0, 300, 400);
        writeDoc(std::string(R"({"schema":1,"widgets":[{"cls":"QFrame","geo":")") + c.geo + R"(","idx":0}]})");
        hub->RestoreWidgetsLayout();
        EXPECT_EQ(todo->geometry(), c.expected);
    }
}

TEST_F(HubWidgetsTest, NothingIsReadOrWrittenWithoutAPositionFileOrBeforeTheFirstRestore)
{
    DVDesktopWindow &h = makeHub();
    hostWidget->show();
    h.show();
    child(QRect(1, 1, 10, 10));
    // Even a forced save is held back until a restore has run.
    h.SaveWidgetsLayout(true);
    EXPECT_FALSE(QFileInfo::exists(docPath)) << "saving waits for the first restore";

    RecordingBoxLayer::positionPath.clear();
    // A restore without a position file has nothing to read but still counts as the first one.
    // From here only the empty path holds the save back.
    h.RestoreWidgetsLayout();
    EXPECT_TRUE(h.widgetsLayoutReady());
    h.SaveWidgetsLayout(true);
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty());

    // Boxes that asked for another screen layout's positions: skipped too.
    RecordingBoxLayer::positionPath = folder + QStringLiteral("/userv1-box-pos-K1.json");
    RecordingBoxLayer::layoutKeyValue = QStringLiteral("another layout");
    h.SaveWidgetsLayout(true);
    EXPECT_FALSE(QFileInfo::exists(docPath));
    // With the key of the present screens the same call writes, so the mismatched key alone
    // stopped the save before it.
    RecordingBoxLayer::layoutKeyValue = screenLayoutKey(ScreenList::instance().screens());
    h.SaveWidgetsLayout(true);
    EXPECT_TRUE(QFileInfo::exists(docPath));
}

TEST_F(HubWidgetsTest, NothingIsSavedBetweenAScreenChangeAndTheNewSlotsRestore)
{
    file("a.txt");
    DVDesktopWindow &h = readyHub();
    child(QRect(1, 1, 10, 10));
    QTest::qWait(50);
    bool readyWhenAsked = true;
    // Runs inside the hub's handling of the screen change, when it asks for the new positions, and
    // tries a forced save at that moment. It holds references to locals of this test.
    RecordingBoxLayer::onRequestPositions = [&] {
        readyWhenAsked = h.widgetsLayoutReady();
        h.SaveWidgetsLayout(true);
    };
    // Positions may have been asked for already while the hub was made, so the wait looks for a
    // count above this one.
    const int asked = featureCalls()["requestBoxPositions"];
    // The periodic save may have written the layout before the change (on a
    // busy machine its timer comes round while the hub is made).
    QFile::remove(docPath);
    h.onScreensChanged();
    ASSERT_TRUE(QTest::qWaitFor([&] { return featureCalls()["requestBoxPositions"] > asked; }, 60000));
    EXPECT_FALSE(readyWhenAsked);
    EXPECT_FALSE(QFileInfo::exists(docPath)) << "neither the save inside the change nor the timer wrote";
    // Cleared while the locals it refers to still exist, so that a later request cannot call it.
    RecordingBoxLayer::onRequestPositions = nullptr;
    EXPECT_TRUE(QTest::qWaitFor([&] { return h.widgetsLayoutReady(); }, 60000)) << "restored 300 ms later";
}

// Start-up order of a run asked to reset the layout: the reset at 2.5 s, the
// widget-layout restore at about 3 s. The reset must last.
TEST_F(HubWidgetsTest, AResetOfThisRunWinsOverTheLaterRestore)
{
    monitors.setMonitors({screentest::monitor(QStringLiteral("P"), QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1040),
                                              144, true)},
                         false);
    // Takes in the monitor set above before the hub is made and lays itself out by it.
    ScreenList::instance().refresh();
    writeDoc(R"({"schema":1,"widgets":[{"cls":"QLabel","geo":"50,60,2000,300","idx":0},)"
             R"({"cls":"QFrame","geo":"700,700,80,80","idx":0}]})");
    DVDesktopWindow &h = makeHub();
    hostWidget->show();
    h.show();
    QLabel *weather = child(QRect(50, 60, 2000, 300));

    h.resetLayout();
    // The label is 2000 wide on a screen of 1920. The reset leaves 18 at the left, the top and the
    // right, 1920 - 2 * 18 = 1884, and keeps the height of 300.
    EXPECT_EQ(weather->geometry(), QRect(18, 18, 1884, 300));
    // The document still offered 50,60,2000,300 before the reset. The first restore after it must
    // not bring that back, and once it returns the stored entry has the reset place.
    h.RestoreWidgetsLayout();
    EXPECT_EQ(weather->geometry(), QRect(18, 18, 1884, 300)) << "the restore leaves the reset place";
    const std::string stored = doc();
    EXPECT_NE(stored.find(R"({"cls":"QLabel","geo":"18,18,1884,300","idx":0})"), std::string::npos) << stored;
    EXPECT_NE(stored.find(R"({"cls":"QFrame","geo":"700,700,80,80","idx":0})"), std::string::npos)
        << "a window not shown keeps its stored place: " << stored;

    // Later restores (a screen change) place the window as stored again.
    weather->setGeometry(300, 300, 100, 100);
    // The exception held for one restore only: this one moves the label from 300,300 back to its
    // stored place.
    h.RestoreWidgetsLayout();
    EXPECT_EQ(weather->geometry(), QRect(18, 18, 1884, 300));
}

TEST_F(HubWidgetsTest, AWriteCutShortAfterItsTemporaryFileLeavesThePreviousDocument)
{
    readyHub();
    QLabel *label = child(QRect(1, 1, 10, 10));
    hub->SaveWidgetsLayout(false);
    const std::string before = doc();
    label->setGeometry(7, 7, 70, 70);
    // Answering false at this step stops the write once the temporary file exists but before it
    // takes the document's place.
    fileutil_detail::setAtomicStepHook([](fileutil_detail::AtomicStep step) {
        return step != fileutil_detail::AtomicStep::TempWritten;
    });
    hub->SaveWidgetsLayout(false);
    // The hook is shared by the whole program, so it goes before the next write is tried.
    fileutil_detail::setAtomicStepHook(nullptr);
    EXPECT_EQ(doc(), before);
    QFile::remove(docPath + QStringLiteral(".tmp"));
    // Unforced and with the geometry unchanged since the failed save: it writes only because the
    // hub did not remember the failed text as written.
    hub->SaveWidgetsLayout(false);
    EXPECT_NE(doc().find("7,7,70,70"), std::string::npos) << "the failed text was not taken as written";
}

// The warnings issued while it lives that start with `prefix`.
class HubWarningCapture {
public:
    // A Qt message handler is a plain function pointer and can carry no object, so the prefix and
    // the lines live in statics. They outlast each capture and are therefore reset before the
    // handler goes in. Only one capture may live at a time, since a second would clear the lines
    // of the first.
    explicit HubWarningCapture(const char *prefix)
    {
        prefix_() = QString::fromLatin1(prefix);
        lines_().clear();
        previous_ = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &text) {
            // Messages that do not match are dropped while the capture lives; nothing is passed on
            // to the previous handler.
            if (type == QtWarningMsg && text.startsWith(prefix_())) {
                lines_() << text;
            }
        });
    }
    ~HubWarningCapture() { qInstallMessageHandler(previous_); }
    QStringList lines() const { return lines_(); }

private:
    static QString &prefix_()
    {
        static QString p;
        return p;
    }
    static QStringList &lines_()
    {
        static QStringList l;
        return l;
    }
    QtMessageHandler previous_ = nullptr;
};

TEST_F(HubWidgetsTest, ABlockedDocumentIsLoggedWithItsReasonOnceUntilASuccess)
{
    readyHub();
    QLabel *label = child(QRect(1, 1, 10, 10));
    ASSERT_TRUE(QDir().mkpath(docPath)) << "a folder where the document goes";
    HubWarningCapture warnings("SaveWidgetsLayout");
    // The reason in the program's words: a folder in the document's place
    // refuses the write.
    const QString blocked = QStringLiteral("SaveWidgetsLayout: 写入失败 %1 拒绝访问。").arg(docPath);
    // The timer's saves, every two seconds: one line with the reason.
    for (int tick = 0; tick < 4; ++tick) {
        hub->SaveWidgetsLayout(false);
    }
    // A forced save fails for the same reason and adds no line either.
    hub->SaveWidgetsLayout(true);
    EXPECT_EQ(warnings.lines(), QStringList{blocked});

    // The reason changes: told again, once.
    ASSERT_TRUE(QDir(docPath).removeRecursively());
    const QString missing = folder + QStringLiteral("/gone");
    RecordingBoxLayer::positionPath = missing + QStringLiteral("/userv1-box-pos-K1.json");
    const QString gonePath = missing + QStringLiteral("/userv1-widgets-K1.json");
    // The folder of this path does not exist, so the write fails for another reason; the second
    // save shows that the new one is told once as well.
    hub->SaveWidgetsLayout(false);
    hub->SaveWidgetsLayout(false);
    ASSERT_EQ(warnings.lines().size(), 2);
    EXPECT_EQ(warnings.lines().at(1), QStringLiteral("SaveWidgetsLayout: 写入失败 %1 系统找不到指定的文件。").arg(gonePath));

    // A success ends the failure; the same block later is told again.
    RecordingBoxLayer::positionPath = docPath.left(docPath.lastIndexOf(QLatin1Char('/'))) +
                                      QStringLiteral("/userv1-box-pos-K1.json");
    // The path is the first one again and the folder that blocked it has been removed, so this
    // save succeeds.
    hub->SaveWidgetsLayout(false);
    EXPECT_NE(doc().find("1,1,10,10"), std::string::npos);
    EXPECT_EQ(warnings.lines().size(), 2);
    ASSERT_TRUE(QFile::remove(docPath));
    ASSERT_TRUE(QDir().mkpath(docPath));
    // An unforced save does not notice that the file was removed, so the layout has to change for
    // it to try a write at all.
    label->setGeometry(2, 2, 20, 20);
    hub->SaveWidgetsLayout(false);
    hub->SaveWidgetsLayout(false);
    ASSERT_EQ(warnings.lines().size(), 3);
    // Word for word the first warning, told again because a success came between.
    EXPECT_EQ(warnings.lines().at(2), blocked);
}

} // namespace
