#pragma once
// The application shell's part of the hub's features: the timed-shutdown
// tick, the toolbox (menu entry, hot key, start-up rule, screen changes), the
// tray icon with its notices, the start-version record and the update check,
// the feedback queue and the quit dialog.
// Everything else still goes to the hub's logging stand-in. GUI thread only.
#include "dovrel/desktop/HubFeatures.h"

// The factory main installs for the hub (setHubFeaturesFactory).
std::unique_ptr<IHubFeatures> makeShellHubFeatures(QWidget *hub);
