/*
 * Checks the small notice window shown after an update: its place on the screen, its look with and
 * without a compositor, how it closes, and the sound played with it. Sounds go to a recorder
 * script that logs the first bytes of the file it is given, and plays() reads that log back.
 * Playing and deletion both finish after the call that started them, so the tests pump events and
 * hold each toast in a QPointer, which turns null once the window is deleted. The sound data is
 * kept between calls, so the fixture resets it around each test.
 */
#include "UpdateTestEnv.h"

#include "dovrel/core/screens/ScreenList.h"
#include "dovrel/ProgramHubFeatures.h"
#include "dovrel/shell/update/UpdateToast.h"
#include "dovrel/core/ui/WallpaperBackdrop.h"
#include "support/WallpaperHostForTest.h"
#include "support/QtWait.h"

#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPropertyAnimation>
#include <QScreen>

using updatetest::UpdateClientEnvTest;

namespace {

class UpdateToastTest : public UpdateClientEnvTest {
protected:
    void SetUp() override
    {
        UpdateClientEnvTest::SetUp();
        soundLog = QString::fromStdString(env().root()) + QStringLiteral("/sound.log");
        const QString recorder = QString::fromStdString(env().root()) + QStringLiteral("/sound-recorder");
        QFile file(recorder);
        file.open(QIODevice::WriteOnly);
        // Writes the first four bytes of the file and a line break, so one line in the log stands
        // for one play and also shows the file's tag.
        file.write(QStringLiteral("#!/bin/sh\nhead -c 4 \"$1\" >> '%1'; echo >> '%1'\n").arg(soundLog).toUtf8());
        file.close();
        ::chmod(QFile::encodeName(recorder).constData(), 0755);
        env().setVar("DOVREL_SOUND_COMMAND", recorder.toStdString());
        update_detail::setNotifySoundResourceForTest(QString());
    }
    void TearDown() override
    {
        update_detail::setNotifySoundResourceForTest(QString());
        UpdateClientEnvTest::TearDown();
    }
    QStringList plays() const
    {
        QFile file(soundLog);
        if (!file.open(QIODevice::ReadOnly)) {
            // The recorder creates the log on its first run, so a missing file means that nothing
            // has been played yet.
            return {};
        }
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    QString soundLog;
};

// Hidden toasts are skipped, because a closed one stays among the top-level widgets until the
// event loop deletes it.
UpdateToast *findToast()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *toast = qobject_cast<UpdateToast *>(w)) {
            if (toast->isVisible()) {
                return toast;
            }
        }
    }
    return nullptr;
}

} // namespace

TEST_F(UpdateToastTest, DoneToastSitsInTheWorkAreaCornerAndPlaysTheSound)
{
    showUpdateDoneToast();
    QPointer<UpdateToast> toast = findToast();
    ASSERT_TRUE(toast);
    EXPECT_EQ(toast->titleLabel->text(), QStringLiteral("更新完成"));
    EXPECT_TRUE(toast->textLabel->text().contains(buildVersion()));
    // The toast is expected on the screen that holds the cursor; between screens there is none, so
    // the primary one serves.
    QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    const QRect area = screen->availableGeometry();
    const double s = diagPointScale() > 0 ? diagPointScale() : 1.0;
    const int m = qRound(16 * s);
    EXPECT_EQ(toast->width(), qRound(380 * s));
    // QRect::right() is the last column inside, hence the added 1. With scale 1 and an area whose
    // right() is 1919, the toast covers columns 1523 to 1902: 1902 + 1 + 16 = 1919.
    EXPECT_EQ(toast->geometry().right() + 1 + m, area.right());
    EXPECT_EQ(toast->geometry().bottom() + 1 + m, area.bottom());
    shelltest::saveShellShot(toast, QStringLiteral("update_toast"));
    ASSERT_TRUE(dvtest::waitWithEvents([&] { return plays().size() == 1; }));
    EXPECT_EQ(plays().first(), QStringLiteral("RIFF"));
    // A second sound is played from memory even when the resource is gone.
    update_detail::setNotifySoundResourceForTest(QString()); // forget, then reload once
    playNotifySound();
    ASSERT_TRUE(dvtest::waitWithEvents([&] { return plays().size() == 2; }));
    toast->close();
    ASSERT_TRUE(dvtest::waitWithEvents([&] { return toast.isNull(); }));
}

TEST_F(UpdateToastTest, WithoutACompositorTheRoundedCornersShowTheWallpaper)
{
    QImage picture(2560, 1600, QImage::Format_RGB32);
    // A colour far from white, so a single pixel shows whether the wallpaper or the card was
    // painted there.
    picture.fill(QColor(0x20, 0x90, 0x60));
    dvtest::WallpaperHostForTest host(picture);
    setWindowsCompositeForTest(0);
    showUpdateDoneToast();
    QPointer<UpdateToast> toast = findToast();
    ASSERT_TRUE(toast);
    const QImage plain = toast->grab().toImage();
    // The corner outside the rounded card is the wallpaper, opaque; the card is white.
    EXPECT_EQ(plain.pixelColor(0, 0).rgba(), QColor(0x20, 0x90, 0x60).rgba());
    // Halfway across and 6 pixels above the bottom edge lies the card, clear of the rounded
    // corners and the text.
    EXPECT_EQ(plain.pixelColor(plain.width() / 2, plain.height() - 6).rgb(), QColor(Qt::white).rgb());
    shelltest::saveShellShot(toast, QStringLiteral("update_toast_without_compositor"));
    setWindowsCompositeForTest(1);
    // See-through again (only the faint drop shadow lies there).
    EXPECT_LT(toast->grab().toImage().pixelColor(0, 0).alpha(), 32);
    setWindowsCompositeForTest(-1);
    toast->close();
    ASSERT_TRUE(dvtest::waitWithEvents([&] { return toast.isNull(); }));
}

TEST_F(UpdateToastTest, LongTextGrowsTheToastAndKeepsTheBottomMargin)
{
    auto *shortToast = new UpdateToast(QStringLiteral("t"), QStringLiteral("x"));
    auto *longToast = new UpdateToast(QStringLiteral("t"), QString(QStringLiteral("很长的说明文字。")).repeated(20));
    shortToast->show();
    longToast->show();
    EXPECT_GT(longToast->height(), shortToast->height());
    // Equal bottoms with different heights mean that the toast grows upwards, so long text does
    // not run off the work area.
    EXPECT_EQ(longToast->geometry().bottom(), shortToast->geometry().bottom());
    EXPECT_EQ(longToast->width(), shortToast->width());
    shortToast->close();
    longToast->close();
}

TEST_F(UpdateToastTest, FadeRunsOnceAndAClickClosesAtOnce)
{
    QPointer<UpdateToast> toast = new UpdateToast(QStringLiteral("t"), QStringLiteral("x"));
    toast->show();
    toast->fadeOut();
    EXPECT_TRUE(toast->closing);
    toast->fadeOut(); // no second animation
    // The first call sets closing and creates the animation as a child of the toast. A second
    // animation would show up here as another child.
    EXPECT_EQ(toast->findChildren<QPropertyAnimation *>().size(), 1);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // sendEvent delivers the press before it returns, so the toast is already hidden on the next
    // line while its deletion is still to come.
    QApplication::sendEvent(toast, &press);
    // Closed by the click itself, while the fade still runs; gone with the next turn of the loop.
    ASSERT_FALSE(toast.isNull());
    EXPECT_FALSE(toast->isVisible());
    ASSERT_TRUE(dvtest::waitWithEvents([&] { return toast.isNull(); }, 60000));

    // No click this time: the end of the fade must close and delete the toast by itself.
    QPointer<UpdateToast> fading = new UpdateToast(QStringLiteral("t"), QStringLiteral("x"));
    fading->show();
    fading->fadeOut();
    ASSERT_TRUE(dvtest::waitWithEvents([&] { return fading.isNull(); }, 60000));
}

TEST_F(UpdateToastTest, ShortOrNonRiffSoundsAreNeverPlayedAndReadAgain)
{
    struct Case {
        const char *name;
        QByteArray bytes;
    };
    // Each sample breaks one rule only. The first has the right tag but is too short with 4 + 7 =
    // 11 bytes; the second is long enough with 14 bytes but has the wrong tag.
    const Case cases[] = {{"11 bytes", QByteArray("RIFF1234567")}, {"not RIFF", QByteArray("WAVE1234567890")}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = writeSource(QStringLiteral("bad.wav"), c.bytes);
        update_detail::setNotifySoundResourceForTest(path);
        playNotifySound();
        // Fixed on disk: the next call reads it again and plays.
        writeSource(QStringLiteral("bad.wav"), QByteArray("RIFF") + QByteArray(40, '\0'));
        // Taken after the rejected call, so the wait below is for one further play, that of the
        // corrected file.
        const int before = plays().size();
        playNotifySound();
        ASSERT_TRUE(dvtest::waitWithEvents([&] { return plays().size() == before + 1; }));
    }
    // One play for each corrected file. A rejected sound that reached the recorder would push the
    // total above two.
    EXPECT_EQ(plays().size(), 2);
}

TEST_F(UpdateToastTest, HubFeaturesShowTheDoneToastWithItsSound)
{
    QWidget hub;
    // Declared after hub and so destroyed before it, which keeps the parent widget alive for as
    // long as the features object exists.
    std::unique_ptr<IHubFeatures> features = makeProgramHubFeatures(&hub);
    features->showUpdateDoneToast();
    QPointer<UpdateToast> toast = findToast();
    ASSERT_TRUE(toast);
    EXPECT_EQ(toast->titleLabel->text(), QStringLiteral("更新完成"));
    EXPECT_TRUE(dvtest::waitWithEvents([&] { return plays().size() == 1; }));
    toast->close();
    ASSERT_TRUE(dvtest::waitWithEvents([&] { return toast.isNull(); }));
}
