#pragma once
// A GL canvas of the probe run modes: a diagonal gradient between two colours
// with a label. GUI thread only.
#include <QColor>
#include <QOpenGLFunctions>
#include <QOpenGLWidget>
#include <QString>

class ProbeGlCanvas : public QOpenGLWidget, protected QOpenGLFunctions {
    Q_OBJECT
public:
    ProbeGlCanvas(QWidget *parent, const QString &label, const QColor &first, const QColor &second);
    // The colour pair of the canvas with this index (0-based).
    static QColor firstColour(int index);
    static QColor secondColour(int index);

    // The canvas's GL_RENDERER, "no-context" or "no-functions".
    QString renderer();

protected:
    void initializeGL() override;
    void paintGL() override;

private:
    QString label_;
    QColor first_;
    QColor second_;
};
