/*
 * Keeps the desktop's grid cell for each icon size as measured from the shell's folder view, and
 * stores the set in a JSON file chosen by the primary monitor's rectangle. CellSize first goes
 * through ensureLoadedLocked, which takes the file if it is valid and agrees with the live view,
 * and otherwise measures and writes it again. The public methods that touch the state lock mutex_
 * and pass on to the ...Locked ones; these expect the lock to be held and must not call a public
 * one, since the mutex is not recursive.
 */
#include "dovrel/items/layout/DeskIconMetrics.h"

#include "dovrel/core/base/FileUtil.h"
#include "dovrel/core/base/TextUtil.h"
#include "dovrel/items/layout/CompactJson.h"
#include "dovrel/items/grid/DeskGridItem.h"
#include "dovrel/items/shell/CoreSources.h"
#include "dovrel/items/layout/DesktopFolderView.h"
#include "dovrel/items/layout/JsonIn.h"
#include "platform/fs/AtomicFile.h"
#include "platform/fs/Paths.h"

#include <QString>
#include <QtGlobal>

#include <json/json.h>

#include <cmath>

namespace {

// The cache file is a few hundred bytes; anything far larger is not ours.
constexpr std::size_t kMaxCacheBytes = 64 * 1024;

// Nearest integer, halves going up.
int roundHalfUp(double v)
{
    return static_cast<int>(std::floor(v + 0.5));
}

double primaryScale()
{
    ScreenInfo primary;
    return coresources::primaryScreen(primary) ? primary.scale : 1.0;
}

} // namespace

std::string iconMetricsCachePath()
{
    ScreenInfo primary;
    if (!coresources::primaryScreen(primary))
        primary = ScreenInfo(); // no primary screen: the null rectangle, 0_0_0_0
    const QRect &r = primary.monitorRect;
    // A monitor of 1920 x 1080 at the origin gives "sysinfo(0_0_1920_1080).json". Another
    // resolution gives another path, which is how ensureLoadedLocked notices the change.
    const std::string name = "sysinfo(" + std::to_string(r.left()) + '_' + std::to_string(r.top()) + '_' +
                             std::to_string(r.width()) + '_' + std::to_string(r.height()) + ").json";
    return platform::joinPath(coresources::userDataDir(), name);
}

DeskIconMetrics &DeskIconMetrics::instance()
{
    // The static is initialised once even with several threads calling, so nobody gets the
    // reference before the first load has run. The object lives in the inner static and is never
    // copied.
    static DeskIconMetrics &metrics = []() -> DeskIconMetrics & {
        static DeskIconMetrics m;
        m.EnsureLoaded();
        return m;
    }();
    return metrics;
}

QSize DeskIconMetrics::CellSize(double scale, int iconSize)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Checked on each call, so a changed primary monitor is picked up here without a notification.
    ensureLoadedLocked();
    for (const IconMetricsRecord &r : records_) {
        if (r.iconSize == iconSize && r.cellWidth > 0 && r.cellHeight > 0) {
            // Cells are stored in pixels at scale_, so they are converted: 95 wide measured at
            // 1.25 and asked for at 1.5 gives 95 * 1.2 = 114.
            const double ratio = scale / (scale_ > 0 ? scale_ : 1.0);
            return QSize(roundHalfUp(r.cellWidth * ratio), roundHalfUp(r.cellHeight * ratio));
        }
    }
    // An icon size without a usable record gets a computed cell, so callers have an answer even
    // when measuring failed.
    return deskCellForIconSize(iconSize, scale);
}

bool DeskIconMetrics::EnsureLoaded()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return ensureLoadedLocked();
}

bool DeskIconMetrics::ensureLoadedLocked()
{
    const std::string path = iconMetricsCachePath();
    // A path already handled is neither read nor measured again, even if measuring failed then;
    // true here does not mean that records exist.
    if (path == cachePath_)
        return true;
    std::string text;
    if (platform::readWholeFile(path, text, kMaxCacheBytes, platform::FinalLink::Refuse) != platform::kOk)
        text.clear(); // missing, unreadable or far too large: measure anew
    if (fromJsonLocked(text)) {
        cachePath_ = path;
        if (matchesShellLocked())
            return true;
        qWarning("desk icon metrics stale -> re-measure. cached:%s",
                 qUtf8Printable(QString::fromStdString(text).left(160)));
    }
    // fromJsonLocked writes the members while it reads, so a refused or stale file may have left
    // values behind.
    resetLocked();
    measureLocked();
    cachePath_ = path;
    // An incomplete set is not written to the file, but the records that were measured stay in
    // memory and CellSize uses them.
    if (!validLocked())
        return false;
    // A failed write only means measuring again at the next start.
    const std::string json = toJsonLocked();
    writeFile(path, json.data(), static_cast<std::int32_t>(json.size()));
    return true;
}

bool DeskIconMetrics::MatchesShell()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return matchesShellLocked();
}

// False only when the view's present spacing contradicts the record for its present icon size. No
// view, no answer from it, or no record for that size counts as a match, as there is nothing to
// compare.
bool DeskIconMetrics::matchesShellLocked() const
{
    const std::shared_ptr<IDesktopFolderView> view = desktopFolderView();
    if (!view)
        return true;
    int mode = 0;
    int iconSize = 0;
    if (!view->GetViewModeAndIconSize(mode, iconSize) || iconSize < 1)
        return true;
    QSize spacing;
    if (!view->GetSpacing(spacing) || spacing.width() < 1 || spacing.height() < 1)
        return true;
    for (const IconMetricsRecord &r : records_) {
        if (r.iconSize != iconSize)
            continue;
        if (r.cellWidth > 0 && r.cellHeight > 0) {
            const double primary = primaryScale();
            const double ratio = primary > 0 ? primary / (scale_ > 0 ? scale_ : 1.0) : 1.0;
            // The record is brought to the primary screen's present scale before comparing: 76
            // measured at 1.0 must be exactly 114 at 1.5, and a spacing of 113 makes the cache
            // stale.
            if (roundHalfUp(r.cellWidth * ratio) != spacing.width() ||
                roundHalfUp(r.cellHeight * ratio) != spacing.height())
                return false;
        }
        return true;
    }
    return true;
}

bool DeskIconMetrics::Measure()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return measureLocked();
}

// The view reports spacing only for its current icon size, so each size is set on the live view in
// turn and the user's own size is put back at the end. Old records are dropped first, so a failure
// leaves none. True does not mean that each size was measured; validLocked decides that.
bool DeskIconMetrics::measureLocked()
{
    records_.clear();
    scale_ = primaryScale();
    currentTimeText(&timeStamp_, &date_);
    const std::shared_ptr<IDesktopFolderView> view = desktopFolderView();
    if (!view)
        return false;
    int mode = 0;
    int current = 0;
    // Without a known current size there would be nothing to restore, so this returns before the
    // view is changed.
    if (!view->GetViewModeAndIconSize(mode, current) || current <= 0)
        return false;
    for (const int size : coresources::iconSizeSet()) {
        QSize spacing;
        // The order matters: the spacing is read only after the size was accepted, else it would
        // belong to the size before. A size that fails is skipped and the loop goes on, so the
        // restoring call below is always reached.
        if (view->SetViewModeAndIconSize(mode, size) && view->GetSpacing(spacing) && spacing.width() > 0 &&
            spacing.height() > 0)
            records_.push_back({size, spacing.width(), spacing.height()});
    }
    view->SetViewModeAndIconSize(mode, current);
    return true;
}

std::string DeskIconMetrics::ToJson() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return toJsonLocked();
}

std::string DeskIconMetrics::toJsonLocked() const
{
    Json::Value root(Json::objectValue);
    Json::Value &info = root["info"];
    info["scale"] = scale_;
    info["timeStamp"] = Json::Int64(timeStamp_);
    info["date"] = date_;
    Json::Value &data = root["data"];
    // Made an array explicitly, so that an empty set is written as [] and not as null.
    data = Json::Value(Json::arrayValue);
    for (const IconMetricsRecord &r : records_) {
        Json::Value &rec = data.append(Json::Value(Json::objectValue));
        rec["w"] = r.cellWidth;
        rec["h"] = r.cellHeight;
        rec["icon_size"] = r.iconSize;
    }
    return compactJsonText(root);
}

bool DeskIconMetrics::FromJson(const std::string &text)
{
    std::lock_guard<std::mutex> lock(mutex_);
    return fromJsonLocked(text);
}

// An empty text returns before anything is changed. Any later failure leaves the records cleared
// or partly filled, and the caller has to reset or measure.
bool DeskIconMetrics::fromJsonLocked(const std::string &text)
{
    if (text.empty())
        return false;
    records_.clear();
    Json::Value root;
    if (!parseJsonDocument(text, root))
        return false;
    bool ok = true;
    const JsonIn in(root, ok);
    const JsonIn info = in["info"];
    scale_ = info["scale"].toDouble();
    timeStamp_ = info["timeStamp"].toInt64();
    date_ = info["date"].toText();
    const JsonIn data = in["data"];
    for (unsigned i = 0; i < data.size(); ++i) {
        const JsonIn rec = data.at(i);
        records_.push_back({rec["icon_size"].toInt(), rec["w"].toInt(), rec["h"].toInt()});
    }
    // Tested once at the end, after the members have been overwritten.
    return ok && validLocked();
}

bool DeskIconMetrics::validLocked() const
{
    // Exactly three records are needed, so a set in which one size failed is refused whole.
    // Written as !(scale_ > 0) the test also refuses NaN, which scale_ <= 0 would let pass.
    if (records_.size() != 3 || !(scale_ > 0))
        return false;
    for (const IconMetricsRecord &r : records_)
        if (r.cellWidth <= 0 || r.cellHeight <= 0)
            return false;
    return true;
}

void DeskIconMetrics::resetLocked()
{
    timeStamp_ = 0;
    date_.clear();
    // 1.0 and not 0, because CellSize divides by the scale.
    scale_ = 1.0;
    records_.clear();
}

double DeskIconMetrics::scale() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return scale_;
}

// Returns a copy, so the caller can walk it while another thread measures anew.
std::vector<IconMetricsRecord> DeskIconMetrics::records() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return records_;
}

std::string DeskIconMetrics::cachePath() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return cachePath_;
}
