/*
 * Loads the four FFmpeg libraries with dlopen when they are first needed and fills a table of
 * function pointers, so the program can start without them. videoCalls() runs load() once per
 * process and hands out the table, or null with the reason; it is filled completely or not offered
 * at all.
 */
#include "platform/video/VideoLibraries.h"

extern "C" {
#include <libavutil/macros.h>
}

#include <dlfcn.h>

#include <mutex>

namespace platform {

namespace {

struct Loaded {
    VideoCalls calls;
    bool ok = false;
    std::string error;
};

// The file names of the major versions the program was built against.
const char *libraryFile(const char *library)
{
    // FFmpeg may change its structures between major versions, so the file must match the headers
    // compiled in. The strings are static because callers get pointers into them.
    static const std::string avutil = "libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR);
    static const std::string avcodec = "libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR);
    static const std::string avformat = "libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR);
    static const std::string swscale = "libswscale.so." AV_STRINGIFY(LIBSWSCALE_VERSION_MAJOR);
    const std::string name(library);
    if (name == "avutil") {
        return avutil.c_str();
    }
    if (name == "avcodec") {
        return avcodec.c_str();
    }
    if (name == "avformat") {
        return avformat.c_str();
    }
    return swscale.c_str();
}

void *openLibrary(const char *library, std::string &error)
{
    void *handle = ::dlopen(libraryFile(library), RTLD_NOW | RTLD_LOCAL);
    // Keeps the first reason, the one that stopped the loading.
    if (!handle && error.empty()) {
        const char *reason = ::dlerror();
        error = reason ? reason : libraryFile(library);
    }
    return handle;
}

Loaded load()
{
    Loaded loaded;
    std::string reason;
    // avutil comes first, as the others depend on it, and each step is skipped once one has
    // failed. The handles stay open because the table points into the libraries.
    void *avutil = openLibrary("avutil", reason);
    void *avcodec = avutil ? openLibrary("avcodec", reason) : nullptr;
    void *avformat = avcodec ? openLibrary("avformat", reason) : nullptr;
    void *swscale = avformat ? openLibrary("swscale", reason) : nullptr;
    if (swscale) {
// `library` serves both as the handle variable above and, as text, as the name for libraryFile, so
// the two must be spelled alike. After the first missing function the remaining lookups are
// skipped.
#define DV_VIDEO_CALL_RESOLVE(library, name)                                                                          \
    if (reason.empty()) {                                                                                             \
        loaded.calls.name = reinterpret_cast<decltype(&::name)>(::dlsym(library, #name));                             \
        if (!loaded.calls.name) {                                                                                     \
            reason = std::string("no ") + #name + " in " + libraryFile(#library);                                     \
        }                                                                                                             \
    }
        DV_VIDEO_CALLS(DV_VIDEO_CALL_RESOLVE)
#undef DV_VIDEO_CALL_RESOLVE
    }
    loaded.ok = reason.empty();
    if (loaded.ok) {
        loaded.calls.av_log_set_level(AV_LOG_FATAL);
    } else {
        // Clears pointers that were found before the failure, so no half-filled table remains.
        loaded.calls = VideoCalls();
        loaded.error = "video libraries unavailable: " + reason;
    }
    return loaded;
}

} // namespace

const VideoCalls *videoCalls(std::string *error)
{
    static std::once_flag once;
    static Loaded loaded;
    // A failure is kept as well: later calls do not try again and get the same error. The table is
    // static, so the returned pointer stays valid while the process runs.
    std::call_once(once, [] { loaded = load(); });
    if (!loaded.ok && error) {
        *error = loaded.error;
    }
    return loaded.ok ? &loaded.calls : nullptr;
}

} // namespace platform
