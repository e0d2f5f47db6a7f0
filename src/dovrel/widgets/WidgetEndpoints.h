#pragma once
// Base addresses (scheme, host and port) of the outside services the weather
// and news widgets read. Each defaults to the service's public HTTPS host and
// is replaced by its environment variable when that is set and not empty; the
// request paths are appended by the callers.
#include <string>

enum class WidgetEndpoint {
    OpenMeteoForecast,  // DOVREL_OPENMETEO_FORECAST_URL
    OpenMeteoAir,       // DOVREL_OPENMETEO_AIR_URL
    OpenMeteoGeocoding, // DOVREL_OPENMETEO_GEOCODING_URL
    QuakeFeed,          // DOVREL_QUAKE_FEED_URL
    ChinaWeatherScript, // DOVREL_CHINAWEATHER_SCRIPT_URL
    ChinaWeatherData,   // DOVREL_CHINAWEATHER_DATA_URL
    ChinaWeatherPage,   // DOVREL_CHINAWEATHER_PAGE_URL (also the referrer)
    NewsHot,            // DOVREL_NEWS_HOT_URL
    NewsIthome,         // DOVREL_NEWS_ITHOME_URL
    NewsSspai,          // DOVREL_NEWS_SSPAI_URL
    NewsSearch,         // DOVREL_NEWS_SEARCH_URL
};

// The base address in effect, without a trailing "/".
std::string widgetEndpointBase(WidgetEndpoint endpoint);
// The base address followed by `pathAndQuery` (which starts with "/").
std::string widgetEndpointUrl(WidgetEndpoint endpoint, const std::string &pathAndQuery);
