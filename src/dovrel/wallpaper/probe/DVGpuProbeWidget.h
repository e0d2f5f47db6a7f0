#pragma once
// An animated OpenGL overlay for checking GL drawing inside the desktop
// layer: shows the driver's vendor, renderer and version, its own size,
// device pixel ratio and visibility, repaints every 16 ms and logs its frame
// rate every 2 s to the GPU probe log. The host window creates it when
// DV_GPU asks for it. GUI thread only.
#include <QElapsedTimer>
#include <QOpenGLFunctions>
#include <QOpenGLWidget>
#include <QString>
#include <QTimer>

class DVGpuProbeWidget : public QOpenGLWidget, protected QOpenGLFunctions {
    Q_OBJECT
public:
    explicit DVGpuProbeWidget(QWidget *parent = nullptr);

    int frameCounter() const { return frames_; }
    const QString &infoText() const { return info_; }
    // The moving square of frame `frame` in a widget of `size`.
    static QRect squareFor(int frame, const QSize &size);

protected:
    void initializeGL() override;
    void paintGL() override;

private:
    QTimer timer_;
    int frames_ = 0;
    QString info_;
    QElapsedTimer clock_;
    qint64 lastLog_ = 0;
    int framesAtLastLog_ = 0;
};
