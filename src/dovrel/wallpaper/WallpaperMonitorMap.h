#pragma once
// A small map of the monitors for the wallpaper page: each monitor a rounded
// box at its place in the layout, numbered from 1 (a star on the primary one
// when there is room); a click picks the monitor to edit.
#include <QRect>
#include <QString>
#include <QVector>
#include <QWidget>

struct WallpaperMapEntry {
    QString key;
    QRect geometry; // virtual-desktop pixels
    bool primary = false;
    bool operator==(const WallpaperMapEntry &o) const
    {
        return key == o.key && geometry == o.geometry && primary == o.primary;
    }
};

class WallpaperMonitorMap : public QWidget {
    Q_OBJECT
public:
    explicit WallpaperMonitorMap(QWidget *parent = nullptr);

    const QVector<WallpaperMapEntry> &entries() const { return entries_; }
    void setEntries(const QVector<WallpaperMapEntry> &entries);
    QString selectedKey() const { return selectedKey_; }
    void setSelectedKey(const QString &key);

    // Where monitor `index` is drawn; empty for an index outside the list.
    QRect monitorRect(int index) const;

    QSize sizeHint() const override;

signals:
    void monitorClicked(const QString &device);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    QVector<WallpaperMapEntry> entries_;
    QString selectedKey_;
};
