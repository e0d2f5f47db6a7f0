/*
 * Keeps its marks as dynamic properties on the windows themselves, so they go away with the window
 * and no table needs upkeep. One counter numbers the joins, and hubChildrenInJoinOrder sorts by
 * these numbers instead of by the stacking order that children() follows.
 */
#include "dovrel/core/desktop/HubChildPlace.h"

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVector>
#include <QWidget>

#include <algorithm>

namespace {

constexpr const char *kIdProperty = "dvHubChildId";
constexpr const char *kOwnPlaceProperty = "dvHubChildOwnPlace";
constexpr const char *kJoinProperty = "dvHubChildJoin";

// The joins counted so far (GUI thread).
qulonglong g_joins = 0;

} // namespace

void setHubChildId(QWidget *window, const QString &id)
{
    if (window) {
        // Setting an invalid QVariant removes a dynamic property.
        window->setProperty(kIdProperty, id.isEmpty() ? QVariant() : QVariant(id));
    }
}

QString hubChildId(const QWidget *window)
{
    return window ? window->property(kIdProperty).toString() : QString();
}

void setHubChildOwnPlace(QWidget *window, bool ownPlace)
{
    if (window) {
        window->setProperty(kOwnPlaceProperty, ownPlace);
    }
}

bool hubChildHasOwnPlace(const QWidget *window)
{
    return window && window->property(kOwnPlaceProperty).toBool();
}

void noteHubChildJoined(QObject *child)
{
    if (child) {
        // Counts from 1, which leaves 0 for unmarked children at the head of the list; joining
        // again gives a new, higher number.
        child->setProperty(kJoinProperty, ++g_joins);
    }
}

QList<QObject *> hubChildrenInJoinOrder(const QObject *hub)
{
    if (!hub) {
        return {};
    }
    QList<QObject *> children = hub->children();
    // One the hub never saw join counts as joining where the list holds it:
    // right after the child before it.
    QVector<qulonglong> joins;
    joins.reserve(children.size());
    qulonglong last = 0;
    for (QObject *child : qAsConst(children)) {
        const QVariant join = child->property(kJoinProperty);
        last = join.isValid() ? join.toULongLong() : last;
        joins.append(last);
    }
    QVector<int> order(children.size());
    for (int i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    // Stable, so that equal numbers keep the list's order: children marked 5, none, 2 get 5, 5, 2
    // and come out as third, first, second.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return joins[a] < joins[b]; });
    QList<QObject *> sorted;
    sorted.reserve(children.size());
    for (int i : qAsConst(order)) {
        sorted.append(children[i]);
    }
    return sorted;
}
