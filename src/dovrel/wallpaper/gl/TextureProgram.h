#pragma once
// The GLSL 1.20 program that draws one texture into a viewport: cropped
// evenly to cover the target without distortion and darkened by the dim.
// Built on first use with the caller's GL functions; a shader that fails to
// build is never tried again. GUI thread, with the caller's context current.
#include <QRect>
#include <QSize>
#include <QSizeF>

#include <memory>

class QOpenGLBuffer;
class QOpenGLFunctions;
class QOpenGLShaderProgram;

class TextureProgram {
public:
    TextureProgram();
    ~TextureProgram();
    TextureProgram(const TextureProgram &) = delete;
    TextureProgram &operator=(const TextureProgram &) = delete;

    // Compiles, links and fills the vertex buffer as needed; false when not ready.
    bool init(QOpenGLFunctions *f);
    // Draws `texture` (of `textureSize`) into `viewport` (GL coordinates,
    // origin bottom-left) of framebuffer `fbo` (0: the context's default).
    // An invalid viewport means the whole target.
    bool draw(QOpenGLFunctions *f, unsigned texture, const QSize &textureSize, const QSize &targetSize, double dim,
              unsigned fbo, const QRect &viewport);
    // Deletes the program and the vertex buffer (context current).
    void release();
    bool failed() const { return failed_; }

    // The texture-coordinate scale that crops a texture to cover the target.
    static QSizeF coverScale(const QSize &textureSize, const QSize &targetSize);

private:
    std::unique_ptr<QOpenGLShaderProgram> program_;
    std::unique_ptr<QOpenGLBuffer> vertices_;
    bool failed_ = false;
};
