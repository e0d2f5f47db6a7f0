#pragma once
// The weather and news widgets' part of the hub's features: the two managers,
// made when the hub asks for them first, showing their widgets (menu entries,
// hot keys, the start-up rule for widgets left open) and following screen
// changes. Everything else goes on to the features it wraps. GUI thread.
#include "dovrel/desktop/HubFeatures.h"

std::unique_ptr<IHubFeatures> wrapWidgetHubFeatures(QWidget *hub, std::unique_ptr<IHubFeatures> rest);
