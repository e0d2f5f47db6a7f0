/*
 * Answers for the data folder and the primary screen from a plugged-in source if one is set, else
 * from the program's own data; the icon sizes are fixed. Setters and getters share one
 * mutex-guarded struct.
 */
#include "dovrel/items/shell/CoreSources.h"

#include "dovrel/core/data/DataRoot.h"
#include "dovrel/core/screens/ScreenList.h"

#include <mutex>

namespace coresources {
namespace {

struct Sources {
    std::mutex mutex;
    DataDirSource dataDir;
    PrimaryScreenSource primary;
};

Sources &sources()
{
    static Sources s;
    return s;
}

// Copies the function out under the lock, so the caller runs it unlocked and a source may itself
// call the setters without a deadlock.
template <typename Fn>
Fn current(Fn Sources::*member)
{
    std::lock_guard<std::mutex> lock(sources().mutex);
    return sources().*member;
}

} // namespace

void setUserDataDirSource(DataDirSource source)
{
    std::lock_guard<std::mutex> lock(sources().mutex);
    sources().dataDir = std::move(source);
}

std::string userDataDir()
{
    if (const DataDirSource source = current(&Sources::dataDir))
        return source();
    // Without the leading :: this would call itself.
    return ::userDataDir().toStdString();
}

void setPrimaryScreenSource(PrimaryScreenSource source)
{
    std::lock_guard<std::mutex> lock(sources().mutex);
    sources().primary = std::move(source);
}

bool primaryScreen(ScreenInfo &out)
{
    if (const PrimaryScreenSource source = current(&Sources::primary))
        return source(out);
    for (const ScreenInfo &screen : ScreenList::instance().screens()) {
        if (screen.primary) {
            out = screen;
            return true;
        }
    }
    return false;
}

const std::vector<int> &iconSizeSet()
{
    static const std::vector<int> sizes{32, 48, 96};
    return sizes;
}

} // namespace coresources
