#pragma once
// A box stand-in that holds tabs (its scale and a count of content changes),
// records with plain coloured icons, deadline waits and screenshots.
#include "dovrel/boxes/list/DeskBoxList.h"
#include "dovrel/boxes/list/IBoxListOwner.h"
#include "support/TestEnv.h"
#include "support/QtTestPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QMouseEvent>
#include <QPixmap>
#include <QWidget>

#include <functional>

class FakeBox : public QWidget, public IBoxListOwner {
public:
    explicit FakeBox(double scale = 1.0) : scale_(scale)
    {
        setAutoFillBackground(true);
        QPalette pal = palette();
        pal.setColor(QPalette::Window, Qt::black);
        setPalette(pal);
    }
    double boxScale() const override { return scale_; }
    void boxContentChanged() override { ++changes; }

    int changes = 0;

private:
    double scale_;
};

// Gives a widget the dark blue fill a box has behind its chrome.
// A mouse event at `pos` of `w`, sent at once.
inline void sendMouse(QWidget *w, QEvent::Type type, const QPoint &pos, Qt::MouseButton button,
                      Qt::MouseButtons buttons)
{
    QMouseEvent event(type, pos, w->mapToGlobal(pos), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &event);
}

inline void paintAsBoxPanel(QWidget *widget)
{
    widget->setAutoFillBackground(true);
    QPalette pal = widget->palette();
    pal.setColor(QPalette::Window, QColor(40, 60, 90));
    widget->setPalette(pal);
}

inline QIcon solidIcon(const QColor &color, int side = 96)
{
    QPixmap pixmap(side, side);
    pixmap.fill(color);
    return QIcon(pixmap);
}

// A record for a path that need not exist: no shell lookup.
inline BoxGridItem makeRecord(const QString &path, const QString &name, const QColor &iconColor = Qt::red,
                              const QString &tag = QString())
{
    BoxGridItem record;
    record.path = path;
    record.name = name;
    record.icon = solidIcon(iconColor);
    record.color = tag;
    record.toolTip = QStringLiteral("tip of ") + name;
    return record;
}

inline QString saveShot(QWidget *widget, const QString &name)
{
    const QString path = dvtest::qShotsDir() + QLatin1Char('/') + name + QStringLiteral(".png");
    widget->grab().save(path);
    return path;
}

inline QString writeTextFile(const std::string &path, const char *text = "x")
{
    QFile file(QString::fromStdString(path));
    file.open(QIODevice::WriteOnly);
    file.write(text);
    return QString::fromStdString(path);
}

// The names of the list's rows, top to bottom.
inline QStringList rowNames(const DeskBoxList &list)
{
    QStringList names;
    for (int i = 0; i < list.count(); ++i) {
        names << list.item(i)->text();
    }
    return names;
}

inline QStringList recordNames(const DeskBoxList &list)
{
    QStringList names;
    for (const BoxGridItem *record : list.records()) {
        names << record->name;
    }
    return names;
}
