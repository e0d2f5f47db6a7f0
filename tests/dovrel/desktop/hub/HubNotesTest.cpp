// The hub's note manager: made through the installed factory, reached by the
// new-note hot key through host window and hub, saved before the hub goes.
#include "HubTestFixture.h"

#include "dovrel/core/desktop/NoteManager.h"
#include "dovrel/core/startup/HotkeyActions.h"

#include <gtest/gtest.h>

namespace {

std::vector<std::string> &hubNotesCalls()
{
    static std::vector<std::string> calls;
    return calls;
}

class HubNotesRecorder : public INoteManager {
public:
    explicit HubNotesRecorder(QWidget *hub) { hubNotesCalls().push_back(hub ? "made with hub" : "made"); }
    ~HubNotesRecorder() override { hubNotesCalls().push_back("deleted"); }
    bool saveAll() override
    {
        hubNotesCalls().push_back("saveAll");
        return true;
    }
    void newNote() override { hubNotesCalls().push_back("newNote"); }
};

class HubNotesHost : public IHostWindow {
public:
    HubNotesHost(QWidget *widget, IDesktopWindow *hub) : widget_(widget), hub_(hub) {}
    QWidget *widget() override { return widget_; }
    IDesktopWindow *desktopWindow() override { return hub_; }
    void RequestReattach() override {}

private:
    QWidget *widget_;
    IDesktopWindow *hub_;
};

TEST_F(HubTest, NoteManagerComesFromTheFactoryAndTheHotKeyReachesIt)
{
    hubNotesCalls().clear();
    setNoteManagerFactory([](QWidget *hub) -> std::unique_ptr<INoteManager> {
        return std::make_unique<HubNotesRecorder>(hub);
    });
    DVDesktopWindow &desk = makeHub();
    setNoteManagerFactory(nullptr);
    ASSERT_NE(dynamic_cast<HubNotesRecorder *>(desk.noteManager()), nullptr);

    // Without a host window the hot key finds no hub and does nothing.
    ASSERT_NE(hotkeyActions(), nullptr);
    hotkeyActions()->newNote();
    HubNotesHost host(hostWidget, &desk);
    setHostWindow(&host);
    hotkeyActions()->newNote();
    setHostWindow(nullptr);
    delete hostWidget;
    hostWidget = nullptr;
    const std::vector<std::string> expected = {"made with hub", "newNote", "deleted"};
    EXPECT_EQ(hubNotesCalls(), expected);
}

} // namespace
