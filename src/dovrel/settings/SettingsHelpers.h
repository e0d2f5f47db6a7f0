#pragma once
// Small helpers the settings-centre pages share.
#include <QFont>
#include <QPixmap>
#include <QString>

#include <cstdint>

class QCheckBox;
class QWidget;

// "1023 B", "1.00 KB", "10.0 KB", "100 KB" … up to "TB" (values of 1024 TB
// and more stay in TB).
QString formatByteSize(std::uint64_t bytes);

// The program runs with administrator rights (effective user id 0).
bool isProcessElevated();
// Replaces the answer of isProcessElevated (tests drive both ways);
// nullptr restores the real probe.
using ElevationProbe = bool (*)();
void setElevationProbe(ElevationProbe probe);

// Starts the program again (waiting for this process to end) and ends the
// event loop. A start that fails is reported with showActionFailure and the
// program keeps running; false then.
bool restartSelf();

// How restartSelf starts the new instance: (program, arguments) → started.
// Tests replace it; nullptr restores the real detached start.
using RestartStarter = bool (*)(const QString &program, const QStringList &arguments);
void setRestartStarter(RestartStarter starter);

// The font made larger by `points` when it is sized in points, else by
// `pixels`.
QFont enlargedFont(QFont font, double points, int pixels);

// Dotted versions compared part by part as 32-bit decimal numbers (a missing,
// empty, non-numeric or out-of-range part counts as 0): 1, -1 or 0.
int compareVersions(const QString &a, const QString &b);

// Sets the box back to the opposite of `state` with its signals blocked,
// keeping the box's earlier blocking afterwards. Nothing for a null box.
void revertCheckBox(QCheckBox *box, bool state);

// A warning "<action>失败：\n<error>" titled with the product name; nothing
// for an empty error text.
void showActionFailure(QWidget *parent, const QString &action, const QString &error);

// A copy of the cover with a round blue check badge in its top-right corner;
// a null cover gives a null pixmap.
QPixmap paintSelectedBadge(const QPixmap &cover);
