#pragma once
// The hub's features with the cleaning window in place: every call goes to
// the wrapped features except showCleanWindow, which opens the one cleaning
// window. The composition root wraps the features the hub would get.
#include "dovrel/desktop/HubFeatures.h"

#include <memory>

std::unique_ptr<IHubFeatures> makeCleanHubFeatures(std::unique_ptr<IHubFeatures> rest);
