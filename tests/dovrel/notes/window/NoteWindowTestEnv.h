#pragma once
// Note windows and the note manager on fake monitors, inside a small desktop
// layer of their own (a host widget holding a hub widget that carries
// "dvDesktopLayer", the parent of notes that are not on top), with a fresh
// user data folder. Modal boxes are answered with dvtest::ModalAnswerer.
#include "../NotesTestEnv.h"

#include "dovrel/core/screens/ScreenList.h"
#include "dovrel/core/desktop/DesktopLayer.h"
#include "dovrel/core/desktop/NoteManager.h"
#include "dovrel/notes/window/DVNoteWindow.h"
#include "platform/gui/monitors/FakeMonitorSource.h"
#include "support/ModalAnswerer.h"
#include "support/StubDesktopWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>

#include <memory>

namespace notestest {

// The host and hub windows as the notes reach them; the hub's note manager
// comes from the installed factory when asked for one.
class NoteTestHost : public dvtest::StubHostWithDesktop {
public:
    explicit NoteTestHost(bool withNoteManager = false)
    {
        hub_->setProperty("dvDesktopLayer", true);
        host_.setGeometry(0, 0, 1920, 1080);
        hub_->setGeometry(0, 0, 1920, 1080);
        host_.show();
        if (withNoteManager) {
            notes_ = createNoteManager(hub_);
        }
    }
    ~NoteTestHost() override { notes_.reset(); }

    INoteManager *noteManager() override { return notes_.get(); }

private:
    std::unique_ptr<INoteManager> notes_;
};

class NoteWindowEnvTest : public NotesEnvTest {
protected:
    void SetUp() override
    {
        NotesEnvTest::SetUp();
        useMonitors({monitor(QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1040), 96, true)});
        host = std::make_unique<NoteTestHost>();
        setHostWindow(host.get());
    }
    void TearDown() override
    {
        setHostWindow(nullptr);
        host.reset();
        platform::MonitorSource::setInstance(nullptr);
        ScreenList::instance().refresh();
        NotesEnvTest::TearDown();
    }

    static platform::MonitorInfo monitor(const QRect &geometry, const QRect &work, double dpi, bool primary)
    {
        platform::MonitorInfo m = platform::FakeMonitorSource::standardMonitor();
        m.deviceName = QStringLiteral("FAKE-%1-%2").arg(geometry.x()).arg(geometry.y());
        m.deviceId = m.deviceName;
        m.geometry = geometry;
        m.workArea = work;
        m.dpiX = m.dpiY = dpi;
        m.primary = primary;
        return m;
    }
    void useMonitors(const QVector<platform::MonitorInfo> &monitors)
    {
        source.setMonitors(monitors, false);
        platform::MonitorSource::setInstance(&source);
        ScreenList::instance().refresh();
    }

    QWidget *hub() const { return desktopWindow()->widget(); }

    static NoteRecord noteRecord(const char *id, const QRect &rect, const QString &content = QString())
    {
        NoteRecord r;
        r.note_id = id;
        r.rect = rect;
        r.content = content;
        return r;
    }

    platform::FakeMonitorSource source;
    std::unique_ptr<NoteTestHost> host;
};

// Answers a question box with Yes, anything else as the answerer's default does.
inline void answerYes(QWidget *modal)
{
    if (auto *box = qobject_cast<QMessageBox *>(modal); box && box->button(QMessageBox::Yes)) {
        box->button(QMessageBox::Yes)->click();
        return;
    }
    dvtest::ModalAnswerer::acceptDialog()(modal);
}

} // namespace notestest
