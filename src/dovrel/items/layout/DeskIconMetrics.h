#pragma once
// The shell's desktop cell size per icon size, measured on the shell's desktop
// view at the primary screen's scale and kept in a small JSON cache file per
// primary-screen geometry ("sysinfo(left_top_width_height).json" in the user
// data folder). Safe to call from the GUI thread and worker threads at once.
#include <QSize>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

struct IconMetricsRecord {
    int iconSize = 0;   // pixels
    int cellWidth = 0;  // the shell's horizontal icon spacing at that size
    int cellHeight = 0; // the shell's vertical icon spacing at that size
};

class DeskIconMetrics {
public:
    // The process-wide metrics; the first call loads or measures them.
    static DeskIconMetrics &instance();

    DeskIconMetrics() = default;
    DeskIconMetrics(const DeskIconMetrics &) = delete;
    DeskIconMetrics &operator=(const DeskIconMetrics &) = delete;

    // The cell size for a screen scale and an icon size: the measured cell
    // scaled by scale / measured scale, halves rounded up; without a usable
    // record for that icon size, a cell with room for the icon and two lines
    // of its name at that scale (deskCellForIconSize).
    QSize CellSize(double scale, int iconSize);

    // Brings the metrics in line with the current primary-screen geometry:
    // loads its cache file, or measures anew when the file is missing, invalid
    // or disagrees with the shell. False when a new measurement is not valid.
    bool EnsureLoaded();

    // Whether the loaded metrics agree with the shell's current spacing (true
    // when the shell cannot be asked).
    bool MatchesShell();

    // Measures the three records on the shell's desktop view.
    bool Measure();

    std::string ToJson() const;
    // True when the text holds valid metrics.
    bool FromJson(const std::string &text);

    // Copies of the current state, for callers that show or log it.
    double scale() const;
    std::vector<IconMetricsRecord> records() const;
    std::string cachePath() const;

private:
    bool ensureLoadedLocked();
    bool matchesShellLocked() const;
    bool measureLocked();
    std::string toJsonLocked() const;
    bool fromJsonLocked(const std::string &text);
    bool validLocked() const;
    void resetLocked();

    mutable std::mutex mutex_;
    std::string cachePath_;
    std::int64_t timeStamp_ = 0;
    std::string date_;
    double scale_ = 1.0;
    std::vector<IconMetricsRecord> records_;
};

// The cache file path for the current primary screen.
std::string iconMetricsCachePath();
