// Every hook a case of this program sets is the program's own again after the
// case, also when an assertion ended it before its own line that undoes it.
#include "dovrel/wallpaper/VideoDecoder.h"
#include "dovrel/wallpaper/WallpaperConfig.h"
#include "support/TestEnv.h"

namespace {

void resetWallpaperHooks()
{
    setWallpaperClockForTest({});
    VideoDecoder::setOpenStallForTest(0);
}

[[maybe_unused]] const bool g_wallpaperHookReset = dvtest::addHookReset(&resetWallpaperHooks);

} // namespace
