#pragma once
// The app log's lines of what a look at something an earlier run (or this
// one) left came to: every removal and every entry left alone, with its path
// and why.
#include "platform/fs/OwnLeftover.h"

#include <QString>

#include <string>

// "[<area>] removed <path>: <removedWhy>" for a removal, "[<area>] left alone
// <path>: <why>" for an entry that is not the program's to remove, and, with
// `tellHeld`, "[<area>] kept <path>: <why>" for one a run still holds or
// that could not be removed now. Nothing for a missing entry.
void logLeftover(const char *area, const std::string &path, const platform::LeftoverVerdict &verdict,
                 const QString &removedWhy, bool tellHeld = false);
