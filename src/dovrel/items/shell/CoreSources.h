#pragma once
// Sources the item documents and the icon metrics ask for data they do not own:
// the user data folder, the primary screen of the screen list and the
// program's icon sizes. The data folder and the primary screen come from
// replaceable sources so that the screen list (and tests) can plug in.
#include "dovrel/core/screens/ScreenInfo.h"

#include <functional>
#include <string>
#include <vector>

namespace coresources {

// The per-user data folder; the application core's data folder unless a source is set.
using DataDirSource = std::function<std::string()>;
void setUserDataDirSource(DataDirSource source);
std::string userDataDir();

// A copy of the first screen marked primary in the screen list (or the source
// a test sets); false when there is none.
using PrimaryScreenSource = std::function<bool(ScreenInfo &)>;
void setPrimaryScreenSource(PrimaryScreenSource source);
bool primaryScreen(ScreenInfo &out);

// The program's icon sizes in ascending order: 32, 48, 96.
const std::vector<int> &iconSizeSet();

} // namespace coresources
