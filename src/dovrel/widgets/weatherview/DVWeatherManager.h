#pragma once
// Owner of the weather widget: the user's city list (at most five, never
// fewer than one once loaded) in the settings group DVWeatherWindow, the
// selected city, the refresh service and the window (both made on the first
// show), the city menu and the dialogs to add, select and remove cities.
// GUI thread; the city search runs on a widget thread.
#include "dovrel/core/base/LateText.h"
#include "dovrel/widgets/weather/WeatherRecords.h"

#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>

#include <atomic>
#include <memory>

class DVWeatherService;
class DVWeatherWindow;
class QWidget;

class DVWeatherManager : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxCities = 5;

    explicit DVWeatherManager(QWidget *parent);
    ~DVWeatherManager() override;

    void showWindow();
    void ensureWindow();
    void loadCities();
    void saveCities();
    void addCity(const WeatherCity &city);
    void selectCity(int index);
    void showCityMenu(const QPoint &globalPos);
    void searchAndAddCity();
    void removeCityDialog();
    WeatherCity loadLegacyCity() const;
    void saveLegacyCity(const WeatherCity &city);
    void saveIsOpen(bool open);
    // Follows a new primary scale (screen changes).
    void applyScale(double scale);

    // Starts the search of `text` as the dialog does once the user entered it.
    void startCitySearch(const QString &text);

    static WeatherCity defaultCity();

    const QList<WeatherCity> &cityList() const { return cities_; }
    int selectedIndex() const { return selected_; }
    const WeatherCity &currentCity() const { return current_; }
    DVWeatherWindow *window() const;
    DVWeatherService *service() const { return service_.get(); }

private:
    void makeCurrent(const WeatherCity &city);
    // The index of the listed city at the place of `city`; -1 when none is.
    int cityIndex(const WeatherCity &city) const;
    void onSearchResult(const QString &text, bool ok, const QList<WeatherCity> &found, const LateText &error);
    QString citiesText() const;

    QWidget *parentWidget_ = nullptr;
    std::unique_ptr<DVWeatherService> service_;
    // A child of the parent widget too: it may go with it first.
    QPointer<DVWeatherWindow> window_;
    WeatherCity current_;
    QList<WeatherCity> cities_;
    int selected_ = 0;
    std::shared_ptr<std::atomic<bool>> alive_;
};
