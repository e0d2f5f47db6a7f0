#pragma once
// Size of the program's own caches inside its data folder, and their clearing.
#include "dovrel/core/diag/DiagnosticFileNames.h"

#include <QString>

#include <atomic>
#include <cstdint>

namespace storage_stats {

// Set by the caller to stop a measurement or clearing; only read here.
struct CancelToken {
    std::atomic<bool> cancel{false};
};

struct AppDataStats {
    std::int64_t total_bytes = 0;
    std::int64_t cache_bytes = 0;
    std::int64_t cache_files = 0;
    bool complete = false;
    bool timed_out = false;
};

struct AppCacheClearResult {
    std::int64_t removed_bytes = 0;
    std::int32_t removed_files = 0;
    std::int32_t skipped = 0;
    bool update_busy = false;
    bool timed_out = false;
};

// The name of the marker file that makes a folder (and all below it) cache.
extern const char kCacheMarkerName[];

// Blocking; for worker threads. `cancel` may be null; a budget of 0 or less means none.
AppDataStats measureAppData(const QString &dataFolder, const CancelToken *cancel, int budgetMs);
AppCacheClearResult clearAppCaches(const QString &dataFolder, const CancelToken *cancel, int budgetMs);

// Creates the folder when needed and puts the marker file into it.
bool writeCacheMarker(const QString &folder);

// No update is running or pending: the updater reads its record (state.json)
// as idle, or there is none (update_engine::updateWorkIdle).
bool isUpdateIdle(const QString &dataFolder);

} // namespace storage_stats
