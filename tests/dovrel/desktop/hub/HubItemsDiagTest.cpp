// The desktop-items diagnostics: the hub's items against a fake shell view.
#include "HubTestFixture.h"

#include "core/FakeScreens.h"
#include "dovrel/desktop/hub/ShellDesktopViewState.h"

namespace {

// Compares the text lines of the hub's desktop-items dump with expected ones. A test starts the
// diagnostics, creates files, builds the hub, may install a fake shell view with viewOfHub(), asks
// for the dump and reads its lines through block(). viewOfHub() copies the hub's items as they
// stand at the call, so it has to follow makeHub(). The view source is set through a free function
// and outlives a test, which is why TearDown clears it.
class HubItemsDiagTest : public HubTest {
protected:
    void TearDown() override
    {
        setShellDesktopViewStateSource(nullptr);
        HubTest::TearDown();
    }

    std::vector<std::string> block()
    {
        flushDiagLog();
        return screentest::diagTexts(DiagCategory::DesktopItems);
    }

    static bool has(const std::vector<std::string> &lines, const std::string &line)
    {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    // Returns the first line with the prefix, or an empty string if there is none; a test uses the
    // empty result to prove a line absent.
    static std::string lineStarting(const std::vector<std::string> &lines, const std::string &prefix)
    {
        for (const std::string &l : lines) {
            if (l.compare(0, prefix.size(), prefix) == 0) {
                return l;
            }
        }
        return {};
    }

    // A shell view holding the hub's items at their screen places minus
    // `shift`, with per-name extra offsets and names rewritten.
    void viewOfHub(QPoint shift, QHash<QString, QPoint> extra = {}, QHash<QString, QString> rename = {})
    {
        ShellDesktopViewState view;
        view.window = 77;
        view.rect = QRect(0, 0, 1280, 800);
        hub->items()->ForEachItem([&](DeskGridItem *item) {
            ShellDesktopViewState::Item v;
            v.name = rename.value(item->name, item->name);
            v.parseName = item->path;
            // With shift 3,-2 an item at x,y is shown at x-3,y+2, so the hub's place minus the
            // shell's gives the shift back. An extra offset changes that difference by its
            // negative.
            v.screenPos = item->cellRect.topLeft() - shift + extra.value(item->name);
            v.viewPos = v.screenPos;
            view.items.push_back(v);
        });
        view.itemCount = int(view.items.size());
        // The lambda holds its own copy of the view, as it is called after this function has
        // returned. Returning true reports a view as found.
        setShellDesktopViewStateSource([view](ShellDesktopViewState &out) {
            out = view;
            return true;
        });
    }
};

TEST_F(HubItemsDiagTest, WholeLayoutShiftIsTheOffsetAndOnlyItemsOffItAreMoved)
{
    startDiagnostics();
    file("a.txt");
    file("b.txt");
    file("c.txt");
    DVDesktopWindow &h = makeHub();
    // Names are read from the items, since a display name may lack the file's extension.
    const QString a = item(desk + "/a.txt")->name;
    const QString b = item(desk + "/b.txt")->name;
    const QString c = item(desk + "/c.txt")->name;
    // b is 2 px off the common offset (not reported), c 3 px (reported);
    // the shell names a with other case and blanks.
    viewOfHub(QPoint(3, -2), {{b, QPoint(1, -1)}, {c, QPoint(0, -3)}}, {{a, QStringLiteral("  ") + a.toUpper() + " "}});
    h.DumpDesktopItemsDiag(QStringLiteral("check"));
    const auto lines = block();
    EXPECT_NE(lines.at(0).find(" check =="), std::string::npos);
    EXPECT_EQ(lines.at(1), "virtual-origin=0,0 desktop=1280x799 screens=1 dpr=1.00");
    EXPECT_EQ(lines.at(2), "ours: view=48 auto-arrange=0 sort=0 hide-icon=0");
    EXPECT_TRUE(has(lines, "ours: count=4"));
    EXPECT_EQ(lineStarting(lines, "sys: hwnd="),
              "sys: hwnd=77 rect=0,0 1280x800 dpi=96 view-mode=1(FVM_ICON=1 small=2 list=3 details=4 tiles=5 "
              "content=6) icon-size=48 auto-arrange=0 snap=0 sort=0/1");
    // The differences are 3,-2 for the recycle bin and a, 2,-1 for b and 3,1 for c. Their plain
    // average would be 2.75,-1, so the expected 3,-2 shows that displaced items do not drag the
    // offset along.
    EXPECT_TRUE(has(lines, "match: matched=4 offset=3,-2 moved=1 only-sys=0 only-ours=0"))
        << ::testing::PrintToString(lines);
    // c differs by 3,1; less the common 3,-2 that leaves 0,3.
    EXPECT_TRUE(has(lines, "  " + c.toLower().toStdString() + " dx=0 dy=3"));
    EXPECT_TRUE(has(lines, "  (only-sys 一般是已经整理进盒子的项：盒子里的图标不进桌面列表)"));
    const std::string ourA = lineStarting(lines, "  ours[1] '" + a.toStdString() + "' app=");
    EXPECT_NE(ourA.find(" grid=1,0#1 path=" + (desk + "/a.txt").toStdString()), std::string::npos) << ourA;
}

TEST_F(HubItemsDiagTest, HiddenIconsLeaveEveryShellItemOnTheShellSide)
{
    startDiagnostics();
    file("a.txt");
    DVDesktopWindow &h = makeHub();
    viewOfHub(QPoint());
    // Set after the view was taken: the shell side keeps the recycle bin and a.txt while the hub's
    // side counts none.
    h.items()->iconsHidden = true;
    h.DumpDesktopItemsDiag(QStringLiteral("hidden"));
    const auto lines = block();
    EXPECT_TRUE(has(lines, "ours: view=48 auto-arrange=0 sort=0 hide-icon=1"));
    EXPECT_TRUE(has(lines, "ours: count=0"));
    EXPECT_TRUE(has(lines, "match: matched=0 offset=0,0 moved=0 only-sys=2 only-ours=0"));
    EXPECT_TRUE(has(lines, "  +only-sys 'a.txt'") || has(lines, "  +only-sys 'a'")) << ::testing::PrintToString(lines);
}

TEST_F(HubItemsDiagTest, WithoutAShellViewEveryOwnItemIsOursOnly)
{
    startDiagnostics();
    file("a.txt");
    DVDesktopWindow &h = makeHub();
    RecordingBoxLayer::boxKeys = QStringList{};
    auto *box = new QWidget(&h);
    box->setProperty("testBoxId", QStringLiteral("b1"));
    box->setGeometry(40, 50, 200, 100);
    auto *hiddenBox = new QWidget(&h);
    hiddenBox->setProperty("testBoxId", QStringLiteral("b2"));
    hiddenBox->hide();
    // Showing the host also shows the first box, which was not hidden explicitly; the second one
    // stays hidden because of its hide() call.
    hostWidget->show();
    h.DumpDesktopItemsDiag(QStringLiteral("startup"));
    const auto lines = block();
    EXPECT_TRUE(has(lines, "sys: <unavailable: Explorer desktop view not found>"));
    EXPECT_TRUE(has(lines, "match: matched=0 offset=0,0 moved=0 only-sys=0 only-ours=2"));
    EXPECT_TRUE(has(lines, "box 'b1' geo=40,50 200x100 folder=0 tabs=2"));
    EXPECT_TRUE(has(lines, "  box-tab[1] count=2 /d/a.txt | b"));
    EXPECT_EQ(lineStarting(lines, "box 'b2'"), "") << "a hidden box is not listed";
}

TEST_F(HubItemsDiagTest, BeforeTheFirstLoadTheOwnSideIsNotReady)
{
    startDiagnostics();
    // makeHub() would return with the grid loaded, so the hub is constructed directly to catch the
    // state before that.
    hostWidget = new QWidget;
    hub = new DVDesktopWindow(hostWidget);
    hub->DumpDesktopItemsDiag(QStringLiteral("early"));
    EXPECT_TRUE(has(block(), "ours: <desk manager not ready>"));
}

} // namespace
