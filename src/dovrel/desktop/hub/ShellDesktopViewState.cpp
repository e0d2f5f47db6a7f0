/*
 * Resets `out` to its defaults before asking the plugged-in source; with no source the caller gets
 * defaults and false.
 */
#include "dovrel/desktop/hub/ShellDesktopViewState.h"

namespace {

ShellDesktopViewStateSource &source()
{
    static ShellDesktopViewStateSource s;
    return s;
}

} // namespace

void setShellDesktopViewStateSource(ShellDesktopViewStateSource s)
{
    source() = std::move(s);
}

bool readShellDesktopViewState(ShellDesktopViewState &out)
{
    out = ShellDesktopViewState();
    return source() ? source()(out) : false;
}
