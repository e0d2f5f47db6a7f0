/*
 * Builds request addresses from a table that pairs an endpoint with an environment variable and a
 * default base. The lookup reads the environment anew at each call and trims the base, and the URL
 * function appends the caller's path to the result.
 */
#include "dovrel/widgets/WidgetEndpoints.h"

#include <cstdlib>

namespace {

struct EndpointRow {
    WidgetEndpoint endpoint;
    const char *variable;
    const char *defaultBase;
};

const EndpointRow kEndpoints[] = {
    {WidgetEndpoint::OpenMeteoForecast, "DOVREL_OPENMETEO_FORECAST_URL", "https://api.open-meteo.com"},
    {WidgetEndpoint::OpenMeteoAir, "DOVREL_OPENMETEO_AIR_URL", "https://air-quality-api.open-meteo.com"},
    {WidgetEndpoint::OpenMeteoGeocoding, "DOVREL_OPENMETEO_GEOCODING_URL", "https://geocoding-api.open-meteo.com"},
    {WidgetEndpoint::QuakeFeed, "DOVREL_QUAKE_FEED_URL", "https://www.ceic.ac.cn"},
    {WidgetEndpoint::ChinaWeatherScript, "DOVREL_CHINAWEATHER_SCRIPT_URL", "https://j.i8tq.com"},
    {WidgetEndpoint::ChinaWeatherData, "DOVREL_CHINAWEATHER_DATA_URL", "https://d1.weather.com.cn"},
    {WidgetEndpoint::ChinaWeatherPage, "DOVREL_CHINAWEATHER_PAGE_URL", "https://www.weather.com.cn"},
    {WidgetEndpoint::NewsHot, "DOVREL_NEWS_HOT_URL", "https://top.baidu.com"},
    {WidgetEndpoint::NewsIthome, "DOVREL_NEWS_ITHOME_URL", "https://www.ithome.com"},
    {WidgetEndpoint::NewsSspai, "DOVREL_NEWS_SSPAI_URL", "https://sspai.com"},
    {WidgetEndpoint::NewsSearch, "DOVREL_NEWS_SEARCH_URL", "https://www.baidu.com"},
};

} // namespace

std::string widgetEndpointBase(WidgetEndpoint endpoint)
{
    for (const EndpointRow &row : kEndpoints) {
        if (row.endpoint != endpoint) {
            continue;
        }
        const char *value = std::getenv(row.variable);
        // A variable set to an empty string counts as unset and gives the default.
        std::string base = (value && *value) ? value : row.defaultBase;
        while (!base.empty() && base.back() == '/') {
            base.pop_back();
        }
        return base;
    }
    // Reached only for an endpoint without a row in the table; the URL is then the bare path.
    return std::string();
}

std::string widgetEndpointUrl(WidgetEndpoint endpoint, const std::string &pathAndQuery)
{
    return widgetEndpointBase(endpoint) + pathAndQuery;
}
