/*
 * Keeps the user's list of weather cities and ties it to the weather service and window. The list
 * and its selected index are read from the settings at construction, while service and window are
 * created when the window is first shown. Each change of city goes through makeCurrent, which
 * updates the current city, its single-city settings and the service; the callers then save the
 * list. City searches run on a worker thread and come back through onSearchResult. Dialogs and
 * menus run nested event loops, so code after them checks the manager and looks cities up again.
 */
#include "dovrel/widgets/weatherview/DVWeatherManager.h"

#include "dovrel/widgets/WidgetClock.h"
#include "dovrel/widgets/WidgetFrame.h"
#include "dovrel/widgets/WidgetJson.h"
#include "dovrel/widgets/WidgetPost.h"
#include "dovrel/widgets/WidgetThreads.h"
#include "dovrel/widgets/weather/DVWeatherService.h"
#include "dovrel/widgets/weather/WeatherCache.h"
#include "dovrel/widgets/weather/WeatherProvider.h"
#include "dovrel/widgets/weatherview/DVWeatherWindow.h"
#include "platform/gui/NestedLoop.h"

#include <json/value.h>
#include <json/writer.h>

#include <QFile>
#include <QInputDialog>
#include <QMenu>
#include <QMessageBox>

#include <cmath>

namespace {


QString trManager(const char *text)
{
    return QCoreApplication::translate("DVWeatherManager", text);
}

// A snapshot that was never fetched or has no days makes showWindow ask for a new one, whatever
// its age.
bool usableWeather(const WeatherSnapshot &s)
{
    return s.fetched_time > 0 && !s.days.isEmpty();
}

} // namespace

// The alive_ flag is shared so that a search thread can hold it longer than the manager lives.
DVWeatherManager::DVWeatherManager(QWidget *parent)
    : QObject(parent), parentWidget_(parent), alive_(std::make_shared<std::atomic<bool>>(true))
{
    registerWeatherMetaTypes();
    loadCities();
    // loadCities falls back to the single-city settings, so the list normally holds a city here.
    // Saving it below brings those settings in line with the selected entry.
    current_ = cities_.isEmpty() ? loadLegacyCity() : cities_.value(selected_);
    saveLegacyCity(current_);
}

DVWeatherWindow *DVWeatherManager::window() const
{
    return window_.data();
}

DVWeatherManager::~DVWeatherManager()
{
    // Lowered first, so that a search still running finds the manager gone before its members are
    // torn down.
    alive_->store(false);
    if (service_) {
        service_->stopRefreshTimer();
    }
    // The window holds a plain pointer to the service, so it has to go before the service does.
    delete window_.data();
    service_.reset();
}

// The stand-by for loadLegacyCity when the settings hold no name or no position.
WeatherCity DVWeatherManager::defaultCity()
{
    WeatherCity city;
    city.name = QString::fromUtf8("北京");
    city.admin = QString::fromUtf8("北京市");
    city.latitude = 39.9042;
    city.longitude = 116.4074;
    city.timezone = QStringLiteral("Asia/Shanghai");
    return city;
}

void DVWeatherManager::showWindow()
{
    // Creates the service along with the window; the lines below use service_ without a check and
    // rely on this.
    ensureWindow();
    if (!window_) {
        return;
    }
    service_->setRefreshMinutes(30);
    service_->startRefreshTimer();
    if (!service_->city().name.isEmpty()) {
        const WeatherSnapshot &last = service_->lastSnapshot();
        // Weather younger than 900 seconds is kept: a snapshot 600 seconds old causes no request
        // here, and the 30-minute timer started above brings the next update.
        if (!usableWeather(last) || widgetNowSecs() - last.fetched_time >= 900) {
            service_->refresh();
        }
    }
    DVWeatherWindow *window = window_.data();
    showWidgetWindow(
        window, window->pinPending() && !window->isPinned(),
        [window] {
            window->clearPinPending();
            window->setPinned(true);
        },
        [window] { window->flash(); });
    // The counterpart is the sigClosed handler in ensureWindow, which stores false.
    saveIsOpen(true);
}

void DVWeatherManager::ensureWindow()
{
    // Makes repeated calls harmless: connecting the signals twice would run each handler twice.
    if (window_) {
        return;
    }
    if (!service_) {
        service_ = std::make_unique<DVWeatherService>();
    }
    if (current_.name.isEmpty()) {
        current_ = loadLegacyCity();
    }
    // The service must exist by now, as the window receives its bare pointer while ownership stays
    // with service_.
    window_ = new DVWeatherWindow(parentWidget_, service_.get());
    // Closing stops the refresh timer, which is why showWindow starts it at each call.
    connect(window_.data(), &DVWeatherWindow::sigClosed, this, [this] {
        saveIsOpen(false);
        service_->stopRefreshTimer();
    });
    connect(window_.data(), &DVWeatherWindow::sigRequestCityMenu, this, &DVWeatherManager::showCityMenu);
    // Cities chosen before the service existed reached only current_, so it is handed over here,
    // before showWindow tests the service's city.
    service_->setCity(current_);
}

void DVWeatherManager::applyScale(double scale)
{
    if (window_) {
        window_->applyScale(scale);
    }
}

QString DVWeatherManager::citiesText() const
{
    Json::Value array(Json::arrayValue);
    for (const WeatherCity &city : cities_) {
        array.append(cityToJson(city));
    }
    Json::StreamWriterBuilder builder;
    // An empty indentation gives compact text on one line. loadCities compares this text with the
    // stored one, so a change of format makes it rewrite the setting once.
    builder["indentation"] = "";
    return QString::fromUtf8(Json::writeString(builder, array).c_str()).trimmed();
}

// Text that is missing, unparsable or not an array leaves the list empty, and the single-city
// settings then supply one entry.
void DVWeatherManager::loadCities()
{
    cities_.clear();
    selected_ = 0;
    const QString stored = readWidgetSetting(kWeatherSettingsGroup, "cities", QString()).toString();
    const int index = readWidgetSetting(kWeatherSettingsGroup, "city_index", 0).toInt();
    if (!stored.isEmpty()) {
        Json::Value root;
        if (widgetjson::parseJson(stored.toStdString(), root) && root.isArray()) {
            for (const Json::Value &element : root) {
                // Entries beyond the limit are dropped, and the comparison below then writes the
                // shortened list back.
                if (cities_.size() >= kMaxCities) {
                    break;
                }
                WeatherCity city;
                if (cityFromJson(element, city)) {
                    cities_.append(city);
                }
            }
        }
    }
    if (cities_.isEmpty()) {
        const WeatherCity legacy = loadLegacyCity();
        if (!legacy.name.isEmpty()) {
            cities_.append(legacy);
        }
    }
    if (!cities_.isEmpty()) {
        // With three cities a stored index of 7 becomes 2 and -1 becomes 0.
        selected_ = qBound(0, index, int(cities_.size()) - 1);
        // Writes only when reading changed something, such as a skipped entry or a city taken from
        // the single-city settings.
        if (citiesText() != stored) {
            saveCities();
        }
    }
}

// List and index are written together because the index means nothing without the list it points
// into.
void DVWeatherManager::saveCities()
{
    writeWidgetSetting(kWeatherSettingsGroup, "cities", citiesText());
    writeWidgetSetting(kWeatherSettingsGroup, "city_index", selected_);
}

WeatherCity DVWeatherManager::loadLegacyCity() const
{
    WeatherCity city;
    city.name = repairUtf8Text(readWidgetSetting(kWeatherSettingsGroup, "city_name", QString()).toString());
    city.admin = repairUtf8Text(readWidgetSetting(kWeatherSettingsGroup, "city_admin", QString()).toString());
    city.latitude = readWidgetSetting(kWeatherSettingsGroup, "city_lat", 0.0).toDouble();
    city.longitude = readWidgetSetting(kWeatherSettingsGroup, "city_lon", 0.0).toDouble();
    city.timezone = readWidgetSetting(kWeatherSettingsGroup, "city_tz", QString()).toString();
    // Missing coordinates read as 0, so 0/0 counts as no position; a city with just one coordinate
    // at 0 is accepted.
    if (!city.name.isEmpty() && (city.latitude != 0 || city.longitude != 0)) {
        return city;
    }
    return defaultCity();
}

// The keys must match those in loadLegacyCity. Id and country are not stored, so a city read back
// this way has them empty.
void DVWeatherManager::saveLegacyCity(const WeatherCity &city)
{
    writeWidgetSetting(kWeatherSettingsGroup, "city_name", city.name);
    writeWidgetSetting(kWeatherSettingsGroup, "city_admin", city.admin);
    writeWidgetSetting(kWeatherSettingsGroup, "city_lat", city.latitude);
    writeWidgetSetting(kWeatherSettingsGroup, "city_lon", city.longitude);
    writeWidgetSetting(kWeatherSettingsGroup, "city_tz", city.timezone);
}

void DVWeatherManager::saveIsOpen(bool open)
{
    writeWidgetSetting(kWeatherSettingsGroup, "is_open", open);
}

// Leaves cities_ and selected_ alone; callers set those and call saveCities. Before the first
// showing there is no service, and ensureWindow passes current_ on later.
void DVWeatherManager::makeCurrent(const WeatherCity &city)
{
    current_ = city;
    saveLegacyCity(city);
    if (service_) {
        service_->setCity(city);
    }
}

// Cities are the same when both coordinates differ by less than 0.0001 degrees, whatever their id
// or name: 39.9042 and 39.90425 match, 39.9042 and 39.9052 do not. The first match is returned, or
// -1.
int DVWeatherManager::cityIndex(const WeatherCity &city) const
{
    for (int i = 0; i < cities_.size(); ++i) {
        if (std::fabs(cities_[i].latitude - city.latitude) < 0.0001 &&
            std::fabs(cities_[i].longitude - city.longitude) < 0.0001) {
            return i;
        }
    }
    return -1;
}

void DVWeatherManager::addCity(const WeatherCity &city)
{
    if (city.name.isEmpty()) {
        return;
    }
    // Looked up before the limit is tested, so a full list still accepts a city it already holds;
    // the entry is replaced in place and selected.
    const int found = cityIndex(city);
    if (found >= 0) {
        cities_[found] = city;
        selected_ = found;
    } else if (cities_.size() >= kMaxCities) {
        platform::box::information(window_.data(), trManager("添加城市"), trManager("最多只能添加 %1 个城市").arg(kMaxCities));
        return;
    } else {
        cities_.append(city);
        selected_ = cities_.size() - 1;
    }
    makeCurrent(city);
    saveCities();
}

void DVWeatherManager::selectCity(int index)
{
    // Also catches the -1 that cityIndex gives when a city chosen in the menu has left the list
    // meanwhile.
    if (index < 0 || index >= cities_.size()) {
        return;
    }
    selected_ = index;
    if (!cities_[index].name.isEmpty()) {
        makeCurrent(cities_[index]);
    }
    saveCities();
}

void DVWeatherManager::showCityMenu(const QPoint &globalPos)
{
    // The menu waits in a loop of its own in which the window may close and
    // a late search result add a city: a city is chosen by its place.
    platform::LoopWindow<QMenu> owned(window_.data());
    QMenu &menu = *owned.get();
    for (int i = 0; i < cities_.size(); ++i) {
        QAction *entry = menu.addAction(cities_[i].displayName());
        entry->setCheckable(true);
        entry->setChecked(i == selected_);
        // The action captures this copy, so a change to cities_ while the menu is open cannot
        // alter what it refers to.
        const WeatherCity city = cities_[i];
        connect(entry, &QAction::triggered, this, [this, city] { selectCity(cityIndex(city)); });
    }
    if (!cities_.isEmpty()) {
        menu.addSeparator();
    }
    menu.addAction(trManager("添加城市…"), this, [this] { searchAndAddCity(); });
    QAction *remove = menu.addAction(trManager("删除城市…"), this, [this] { removeCityDialog(); });
    // The last city cannot be removed; removeCityDialog tests this again, as the list can change
    // after the menu is built.
    remove->setEnabled(cities_.size() >= 2);
    platform::runMenu(owned.get(), globalPos, this);
}

void DVWeatherManager::searchAndAddCity()
{
    bool ok = false;
    const QPointer<DVWeatherManager> alive(this);
    const QString text = QInputDialog::getText(window_.data(), trManager("更换城市"), trManager("输入城市名，例如：上海"),
                                               QLineEdit::Normal, QString(), &ok)
                             .trimmed();
    // The manager may have been destroyed while the dialog was open, so no member may be used
    // before this test.
    if (!ok || text.isEmpty() || !alive || platform::programEnding()) {
        return;
    }
    startCitySearch(text);
}

void DVWeatherManager::startCitySearch(const QString &text)
{
    // The thread never touches the manager: its result goes to the application
    // object, which checks the manager on the GUI thread.
    const QPointer<DVWeatherManager> self(this);
    // Copied here on the calling thread, so the worker holds the flag itself and need not read it
    // from the manager.
    const std::shared_ptr<std::atomic<bool>> alive = alive_;
    startWidgetThread([self, alive, text]() {
        QList<WeatherCity> found;
        LateText error;
        const bool ok = weatherProvider()->searchCity(text, found, &error);
        // Captures by value because the thread's locals may be gone by the time the GUI thread
        // runs this.
        postWidgetResult(alive, self, [=](DVWeatherManager *manager) { manager->onSearchResult(text, ok, found, error); });
    });
}

// Takes the first hit without asking when there are several. On failure the provider's message is
// preferred, with a general text when it is empty.
void DVWeatherManager::onSearchResult(const QString &text, bool ok, const QList<WeatherCity> &found,
                                      const LateText &error)
{
    if (ok && found.isEmpty()) {
        platform::box::information(window_.data(), trManager("更换城市"), trManager("没有找到「%1」").arg(text));
    } else if (ok) {
        addCity(found.first());
    } else {
        platform::box::warning(window_.data(), trManager("更换城市"),
                               error.isEmpty() ? trManager("城市搜索失败") : error.text());
    }
}

void DVWeatherManager::removeCityDialog()
{
    if (cities_.size() < 2) {
        platform::box::information(window_.data(), trManager("删除城市"), trManager("至少要保留一个城市"));
        return;
    }
    QStringList labels;
    for (const WeatherCity &city : cities_) {
        labels << city.displayName();
    }
    QStringList shown = labels;
    for (int i = 0; i < labels.size(); ++i) {
        // Equal names get their position, so entries 1 and 3 both named "A" show as "A (1)" and "A
        // (3)". Counting in labels rather than shown keeps numbers already added from changing the
        // count.
        if (labels.count(labels[i]) > 1) {
            shown[i] = QStringLiteral("%1 (%2)").arg(labels[i]).arg(i + 1);
        }
    }
    bool ok = false;
    // The questions wait in loops of their own in which a late search result
    // may add a city: the city is found again by its place afterwards.
    const QList<WeatherCity> listed = cities_;
    const QPointer<DVWeatherManager> alive(this);
    const QString choice = QInputDialog::getItem(window_.data(), trManager("删除城市"), trManager("选择要删除的城市："),
                                                 shown, selected_, false, &ok);
    if (!alive || platform::programEnding() || !ok || choice.isEmpty()) {
        return;
    }
    // shown and listed have the same order, so the position of the chosen text also finds its
    // city.
    const int picked = shown.indexOf(choice);
    if (picked < 0 || picked >= listed.size()) {
        return;
    }
    const WeatherCity city = listed[picked];
    // No is the default button. The manager is tested again afterwards because this question waits
    // in a loop too.
    if (platform::box::question(window_.data(), trManager("删除城市"), trManager("确定删除「%1」吗？").arg(choice),
                                QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes ||
        !alive) {
        return;
    }
    const int index = cityIndex(city);
    // The list may have changed during the questions, so both the city's presence and the minimum
    // of two are checked again.
    if (index < 0 || cities_.size() < 2) {
        return;
    }
    // The path must be taken before removeAt, after which this index belongs to another city or to
    // none.
    const QString cache = weatherCachePath(cities_[index]);
    QFile::remove(cache);
    QFile::remove(cache + QStringLiteral(".bak"));
    cities_.removeAt(index);
    if (index == selected_) {
        // The city after the removed one moves into its place; if the last of three was removed,
        // index 2 becomes 1. The new selection must also be made current, or the service would
        // stay on the deleted city.
        selected_ = qBound(0, index, int(cities_.size()) - 1);
        if (!cities_[selected_].name.isEmpty()) {
            makeCurrent(cities_[selected_]);
        }
    } else if (index < selected_) {
        // Removing an earlier entry shifts the selected one down: with 2 selected and 0 removed,
        // the same city is now at 1 and remains current.
        --selected_;
    }
    saveCities();
}
