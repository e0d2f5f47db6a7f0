/*
 * Hands out the object that lists and downloads themes: whatever the installed factory makes, or
 * else a wrapper that forwards to the theme store. The factory is looked at on each create call,
 * so setting one does not change catalogues already handed out.
 */
#include "dovrel/settings/appearance/ThemeCatalogue.h"

namespace {

ThemeCatalogueFactory &catalogueFactory()
{
    // Built on first use, so it exists even when asked for during static initialisation.
    static ThemeCatalogueFactory factory;
    return factory;
}

class StoreCatalogue : public IThemeCatalogue {
public:
    void listThemes(
        std::function<void(bool, const QVector<theme_store::ThemeInfo> &, const QString &)> done) override
    {
        store_.fetchThemes(std::move(done));
    }

    void downloadTheme(const theme_store::ThemeInfo &theme, std::function<void(int, int)> progress,
                       std::function<void(bool, const QString &)> finished) override
    {
        store_.downloadTheme(theme, std::move(progress), std::move(finished));
    }

private:
    theme_store::Store store_;
};

} // namespace

void setThemeCatalogueFactory(ThemeCatalogueFactory factory)
{
    catalogueFactory() = std::move(factory);
}

std::unique_ptr<IThemeCatalogue> createThemeCatalogue()
{
    if (catalogueFactory()) {
        return catalogueFactory()();
    }
    return std::make_unique<StoreCatalogue>();
}
