#include "dovrel/items/FileActionInfo.h"

std::atomic<bool> deskWindowAlive{false};
