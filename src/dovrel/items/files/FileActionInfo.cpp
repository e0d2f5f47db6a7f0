#include "dovrel/items/files/FileActionInfo.h"

std::atomic<bool> deskWindowAlive{false};
