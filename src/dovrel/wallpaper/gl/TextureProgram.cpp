/*
 * Draws a texture as a full-viewport quad, cropped and darkened in the fragment shader. draw()
 * checks its sizes, has init() build whatever is still missing, then sets up framebuffer, viewport
 * and uniforms and issues one draw call. The program and the vertex buffer are kept between draws
 * until release(), which needs the same GL context to be current.
 */
#include "dovrel/wallpaper/gl/TextureProgram.h"

#include "dovrel/wallpaper/GlWallpaperLog.h"

#include <QOpenGLBuffer>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>

#include <algorithm>

namespace {

// Maps the quad's corners from -1..1 to texture coordinates 0..1.
const char *const kVertexShader = "#version 120\n"
                                  "attribute vec2 a_pos;\n"
                                  "varying vec2 v_uv;\n"
                                  "void main() {\n"
                                  "    v_uv = a_pos * 0.5 + 0.5;\n"
                                  "    gl_Position = vec4(a_pos, 0.0, 1.0);\n"
                                  "}\n";

// Scales the coordinates about the centre, so a scale of 0.5 shows the range 0.25 to 0.75. The
// vertical flip is needed because image rows are uploaded top row first while GL counts from the
// bottom. A dim of 0.3 keeps 70 % of the brightness.
const char *const kFragmentShader = "#version 120\n"
                                    "uniform sampler2D u_tex;\n"
                                    "uniform vec2 u_uv_scale;\n"
                                    "uniform float u_dim;\n"
                                    "varying vec2 v_uv;\n"
                                    "void main() {\n"
                                    "    vec2 uv = (v_uv - 0.5) * u_uv_scale + 0.5;\n"
                                    "    uv.y = 1.0 - uv.y;\n"
                                    "    gl_FragColor = vec4(texture2D(u_tex, uv).rgb * (1.0 - u_dim), 1.0);\n"
                                    "}\n";

// Two triangles covering the viewport.
const GLfloat kQuad[12] = {-1, -1, 1, -1, -1, 1, 1, -1, 1, 1, -1, 1};

} // namespace

TextureProgram::TextureProgram() = default;

TextureProgram::~TextureProgram() = default;

// Compares the aspect ratios and shrinks the sampled range on the axis that sticks out: 1920x1080
// on a 1080x1080 target gives (0.5625, 1), so only the middle 56 % of the width shows. Both
// heights must be non-zero, which draw() checks beforehand.
QSizeF TextureProgram::coverScale(const QSize &textureSize, const QSize &targetSize)
{
    const double m = double(textureSize.width()) / textureSize.height();
    const double o = double(targetSize.width()) / targetSize.height();
    return m > o ? QSizeF(o / m, 1.0) : QSizeF(1.0, m / o);
}

bool TextureProgram::init(QOpenGLFunctions *f)
{
    if (!f || failed_) {
        return false;
    }
    if (program_ && vertices_) {
        return true;
    }
    // A program left from a call whose buffer could not be created is reused; unlike a shader
    // error, that failure does not set failed_, so the buffer is tried again on the next call.
    if (!program_) {
        auto program = std::make_unique<QOpenGLShaderProgram>();
        const bool ok = program->addShaderFromSourceCode(QOpenGLShader::Vertex, kVertexShader) &&
                        program->addShaderFromSourceCode(QOpenGLShader::Fragment, kFragmentShader) && program->link();
        if (!ok) {
            appendGlWallpaperLog(QStringLiteral("texture shader failed: %1").arg(program->log()));
            failed_ = true;
            return false;
        }
        program_ = std::move(program);
    }
    auto buffer = std::make_unique<QOpenGLBuffer>(QOpenGLBuffer::VertexBuffer);
    if (!buffer->create()) {
        appendGlWallpaperLog(QStringLiteral("create vertex buffer failed"));
        return false;
    }
    buffer->bind();
    buffer->allocate(kQuad, sizeof(kQuad));
    buffer->release();
    vertices_ = std::move(buffer);
    return true;
}

// Every check comes before the framebuffer is bound and cleared, so a false return leaves the
// target's pixels as they were and the caller can draw something else.
bool TextureProgram::draw(QOpenGLFunctions *f, unsigned texture, const QSize &textureSize, const QSize &targetSize,
                          double dim, unsigned fbo, const QRect &viewport)
{
    if (!f || texture == 0 || textureSize.width() <= 0 || textureSize.height() <= 0 || targetSize.width() <= 0 ||
        targetSize.height() <= 0) {
        return false;
    }
    if (!init(f)) {
        return false;
    }
    const QSizeF scale = coverScale(textureSize, targetSize);
    const QRect view = viewport.isValid() ? viewport : QRect(QPoint(0, 0), targetSize);
    // A QOpenGLWidget renders into a framebuffer object of its own, so 0 has to be replaced by the
    // context's default before binding.
    if (fbo == 0) {
        if (QOpenGLContext *context = QOpenGLContext::currentContext()) {
            fbo = context->defaultFramebufferObject();
        }
    }
    f->glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    f->glViewport(view.x(), view.y(), view.width(), view.height());
    f->glDisable(GL_BLEND);
    f->glDisable(GL_DEPTH_TEST);
    // glClear ignores the viewport but obeys the scissor box; without it, clearing for one layer
    // would wipe the others already drawn into the same framebuffer.
    f->glEnable(GL_SCISSOR_TEST);
    f->glScissor(view.x(), view.y(), view.width(), view.height());
    f->glClearColor(0, 0, 0, 1);
    f->glClear(GL_COLOR_BUFFER_BIT);

    program_->bind();
    f->glActiveTexture(GL_TEXTURE0);
    f->glBindTexture(GL_TEXTURE_2D, texture);
    program_->setUniformValue("u_tex", 0);
    program_->setUniformValue("u_uv_scale", GLfloat(scale.width()), GLfloat(scale.height()));
    program_->setUniformValue("u_dim", GLfloat(std::clamp(dim, 0.0, 1.0)));
    const int position = program_->attributeLocation("a_pos");
    if (position >= 0) {
        // The buffer must be bound before setAttributeBuffer(), whose offset then refers to it:
        // two floats for each of the six vertices.
        vertices_->bind();
        program_->enableAttributeArray(position);
        program_->setAttributeBuffer(position, GL_FLOAT, 0, 2, 0);
        f->glDrawArrays(GL_TRIANGLES, 0, 6);
        program_->disableAttributeArray(position);
        vertices_->release();
    }
    program_->release();
    f->glBindTexture(GL_TEXTURE_2D, 0);
    f->glDisable(GL_SCISSOR_TEST);
    return true;
}

void TextureProgram::release()
{
    // failed_ is left alone, so a later init() rebuilds after a normal release but still refuses
    // after a shader error.
    if (vertices_) {
        vertices_->destroy();
    }
    vertices_.reset();
    program_.reset();
}
