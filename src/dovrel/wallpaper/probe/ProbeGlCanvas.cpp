/*
 * Paints a gradient and a label with QPainter on a GL surface, and can ask the driver which
 * renderer stands behind the context. The static colour functions supply the pairs that callers
 * pass to the constructor.
 */
#include "dovrel/wallpaper/probe/ProbeGlCanvas.h"

#include <QLinearGradient>
#include <QOpenGLContext>
#include <QPainter>

ProbeGlCanvas::ProbeGlCanvas(QWidget *parent, const QString &label, const QColor &first, const QColor &second)
    : QOpenGLWidget(parent), label_(label), first_(first), second_(second)
{
}

// Parity picks the pair, so neighbouring canvases differ: index 0 is blue, index 1 is reddish.
// secondColour must use the same test to keep the pairs matched.
QColor ProbeGlCanvas::firstColour(int index)
{
    return index % 2 == 0 ? QColor(12, 28, 60) : QColor(60, 24, 12);
}

QColor ProbeGlCanvas::secondColour(int index)
{
    return index % 2 == 0 ? QColor(8, 16, 36) : QColor(36, 12, 8);
}

QString ProbeGlCanvas::renderer()
{
    QOpenGLContext *ctx = context();
    if (!ctx) {
        return QStringLiteral("no-context");
    }
    // Callers come from outside paintGL, where no context need be current, and glGetString needs
    // one. doneCurrent() below releases it again.
    makeCurrent();
    QOpenGLFunctions *f = ctx->functions();
    QString text = QStringLiteral("no-functions");
    if (f) {
        const GLubyte *name = f->glGetString(GL_RENDERER);
        text = name ? QString::fromLatin1(reinterpret_cast<const char *>(name)) : QStringLiteral("(null)");
    }
    doneCurrent();
    return text;
}

void ProbeGlCanvas::initializeGL()
{
    initializeOpenGLFunctions();
    glClearColor(0.02f, 0.04f, 0.08f, 1.0f);
}

void ProbeGlCanvas::paintGL()
{
    QPainter painter(this);
    QLinearGradient gradient(0, 0, width(), height());
    gradient.setColorAt(0, first_);
    gradient.setColorAt(1, second_);
    painter.fillRect(rect(), gradient);
    QFont font = painter.font();
    font.setPixelSize(26);
    painter.setFont(font);
    painter.setPen(QColor(235, 242, 255));
    painter.drawText(40, 60, label_);
}
