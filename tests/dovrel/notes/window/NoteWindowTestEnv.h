#pragma once
// Note windows and the note manager on fake monitors, inside the stand-in
// desktop layer (its hub window is the parent of notes that are not on top),
// with a fresh user data folder. Modal boxes are answered by a poller.
#include "../NotesTestEnv.h"

#include "dovrel/core/screens/ScreenList.h"
#include "dovrel/core/seams/DesktopLayerSeam.h"
#include "dovrel/notes/window/DVNoteWindow.h"
#include "platform/gui/FakeMonitorSource.h"
#include "support/ModalAnswerer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>

#include <memory>

namespace notestest {

class NoteWindowEnvTest : public NotesEnvTest {
protected:
    void SetUp() override
    {
        NotesEnvTest::SetUp();
        useMonitors({monitor(QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1040), 96, true)});
        host.reset(createHostWindow());
        setHostWindow(host.get());
        host->widget()->setGeometry(0, 0, 1920, 1080);
        host->widget()->show();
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
    std::unique_ptr<IHostWindow> host;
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
