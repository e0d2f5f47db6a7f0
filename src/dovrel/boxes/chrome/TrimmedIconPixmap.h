#pragma once
// An image file's visible part (alpha above 8), rotated and fitted into a
// square. Null when the file is missing, empty or entirely transparent.
#include <QPixmap>
#include <QSize>
#include <QString>

QPixmap loadTrimmedIconPixmap(const QString &path, double angle, const QSize &size);
