#pragma once
// The online theme catalogue as the appearance page uses it: the theme
// store by default, a fake one in tests. GUI thread; completions arrive on it.
#include "dovrel/settings/stores/ThemeStore.h"

#include <functional>
#include <memory>

class IThemeCatalogue {
public:
    virtual ~IThemeCatalogue() = default;
    virtual void listThemes(
        std::function<void(bool ok, const QVector<theme_store::ThemeInfo> &themes, const QString &error)> done) = 0;
    virtual void downloadTheme(const theme_store::ThemeInfo &theme, std::function<void(int done, int total)> progress,
                               std::function<void(bool ok, const QString &error)> finished) = 0;
};

using ThemeCatalogueFactory = std::function<std::unique_ptr<IThemeCatalogue>()>;

// An empty factory restores the theme store.
void setThemeCatalogueFactory(ThemeCatalogueFactory factory);
std::unique_ptr<IThemeCatalogue> createThemeCatalogue();
