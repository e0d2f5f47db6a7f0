#pragma once
// The small notice in the bottom-right corner of the work area that tells
// the user a finished update is running now; fades out after 9 s, a click
// closes it at once. It owns and deletes itself. GUI thread only.
#include <QWidget>

class QLabel;

class UpdateToast : public QWidget {
    Q_OBJECT
public:
    UpdateToast(const QString &title, const QString &text);

    void placeOnScreen();
    void fadeOut();

    QLabel *titleLabel = nullptr;
    QLabel *textLabel = nullptr;
    bool closing = false;

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
};

// Plays the notification sound from the program's resources, asynchronously.
void playNotifySound();

// The update-done toast with the build version, and the sound.
void showUpdateDoneToast();

namespace update_detail {
// The resource playNotifySound reads (default ":/dovrel/resource/sounds/notify.wav");
// empty restores it. Also forgets a loaded sound.
void setNotifySoundResourceForTest(const QString &path);
} // namespace update_detail
