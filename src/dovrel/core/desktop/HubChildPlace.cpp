#include "dovrel/core/desktop/HubChildPlace.h"

#include <QString>
#include <QVariant>
#include <QWidget>

namespace {

constexpr const char *kIdProperty = "dvHubChildId";
constexpr const char *kOwnPlaceProperty = "dvHubChildOwnPlace";

} // namespace

void setHubChildId(QWidget *window, const QString &id)
{
    if (window) {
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
