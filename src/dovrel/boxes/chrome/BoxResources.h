#pragma once
// The box chrome's images (":/dovrel/resource/grid/..."), compiled into the
// library; registered on first use.
#include <QColor>
#include <QPixmap>
#include <QString>

void initBoxResources();

// One of those pictures (or any image resource) in one colour, its alpha
// kept: the white pictures take the colour of the box's texts. Null when the
// image cannot be read.
QPixmap tintedBoxPicture(const QString &resource, const QColor &colour);
// Any picture in one colour, its alpha kept.
QPixmap tintedPixmap(const QPixmap &pixmap, const QColor &colour);
