#pragma once
// A small skinned dialog built from an XML layout: a fixed-size frameless
// window with a header pane and a body pane, holding pictures, texts, picture
// buttons, push buttons, radio buttons, digit pictures and panels. Every
// control with an id gets that id as its object name; a click on a button
// reports the id through command(). GUI thread only.
//
// Layout syntax (UTF-8):
//   <layer width="W" height="H" title="...">
//     <header height="H"> controls </header>
//     <body> controls </body>
//   </layer>
// Controls: <img skin= pos=/>, <text id= pos= class=>text</text>,
// <imgbtn id= skin= pos=/>, <button id= pos= class=>text</button>,
// <radio id= group= pos= class=>text</radio>, <digit id= skin= sub= pos=/>,
// <panel id= pos= hidden="1"> controls </panel>.
// pos is "x,y" (natural size) or "x1,y1,x2,y2", in pixels inside the
// enclosing pane or panel; a negative value counts from its right or bottom
// edge ("-0" is the edge itself).
#include <QByteArray>
#include <QHash>
#include <QPixmap>
#include <QString>
#include <QWidget>

class QAbstractButton;

namespace platform {

class SkinDialog : public QWidget {
    Q_OBJECT
public:
    explicit SkinDialog(QWidget *parent = nullptr);
    // The layout's pixels are at 96 DPI; a layout loaded after this call is
    // built `scale` times as large (positions, sizes, pictures, the text and
    // the pixel sizes of the style classes). 1 by default.
    void setLayoutScale(double scale);
    double layoutScale() const { return scale_; }

    // Builds the window from the layout text; false (and an empty window)
    // when the text is not a readable layout. Texts and the title are
    // translated in `translationContext` when one is given.
    bool loadLayout(const QByteArray &xml, const char *translationContext = nullptr);

    // Pictures by skin name, shared by every skinned dialog. A digit strip
    // holds ten pictures of equal width side by side.
    static void setSkin(const QString &name, const QPixmap &pixmap);
    static QPixmap skin(const QString &name);
    // Style sheet text of a style class, applied to the controls that name it.
    static void setStyleClass(const QString &name, const QString &styleSheet);

    // The control with that id, or null.
    QWidget *control(int id) const;
    void setControlText(int id, const QString &text);
    QString controlText(int id) const;
    void setControlVisible(int id, bool visible);
    bool controlVisible(int id) const;
    // The picture a digit control shows: picture n of its strip; a value
    // outside 0..9 is drawn as its number.
    void setDigit(int id, int value);
    int digit(int id) const;
    void setChecked(int id, bool checked);
    bool isChecked(int id) const;

    QWidget *header() const { return header_; }
    QWidget *body() const { return body_; }

signals:
    void command(int id);

protected:
    // A language change sets the title and the layout's texts again in the
    // new language, except those the program replaced since.
    void changeEvent(QEvent *event) override;

private:
    void keepLayoutText(QWidget *control, const char *source);

    QHash<int, QWidget *> controls_;
    QHash<QWidget *, QByteArray> layoutTexts_; // controls showing a layout text, with its source
    QByteArray titleSource_;
    QWidget *header_ = nullptr;
    QWidget *body_ = nullptr;
    const char *context_ = nullptr;
    double scale_ = 1.0;
    int basePixelSize_ = 0;

    friend class SkinLayoutBuilder;
};

// A picture control: a skin picture, stretched when `stretch` is set, else
// drawn `scale` times its own size.
class SkinPicture : public QWidget {
public:
    SkinPicture(const QString &skin, bool stretch, QWidget *parent, double scale = 1.0);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString skin_;
    bool stretch_;
    double scale_;
};

// A digit control: picture `value` of a ten-picture strip, `scale` times
// its own size.
class SkinDigit : public QWidget {
public:
    SkinDigit(const QString &skin, int value, QWidget *parent, double scale = 1.0);
    void setValue(int value);
    int value() const { return value_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString skin_;
    int value_;
    double scale_;
};

} // namespace platform
