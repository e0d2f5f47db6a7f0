/*
 * Builds the path of a qtbase translation file, loads it into a translator and installs that in
 * the application; the Chinese variant does this with a translator of its own, tried once per
 * application object.
 */
#include "platform/gui/ToolkitTranslation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>

namespace platform {

QString toolkitTranslationsFolder()
{
    return QLibraryInfo::location(QLibraryInfo::TranslationsPath);
}

QString toolkitTranslationFile(const QString &folder, bool chinese)
{
    return folder + QStringLiteral("/qtbase_") + (chinese ? QStringLiteral("zh_CN") : QStringLiteral("en")) +
           QStringLiteral(".qm");
}

bool installToolkitTranslation(QTranslator &translator, bool chinese, const QString &folder)
{
    // The application is checked first, so without one the translator's contents stay untouched.
    if (!QCoreApplication::instance() || !translator.load(toolkitTranslationFile(folder, chinese))) {
        return false;
    }
    return QCoreApplication::installTranslator(&translator);
}

bool installChineseToolkitTexts()
{
    // Owned by the application object: it goes with it, and a later one gets its own.
    static QPointer<QTranslator> translator;
    static bool installed = false;
    // A call made before the application object exists creates nothing, so a later one can still
    // install. A failed load is not retried: the translator stays, and `installed` stays false.
    if (!translator && QCoreApplication::instance()) {
        translator = new QTranslator(QCoreApplication::instance());
        installed = installToolkitTranslation(*translator, true, toolkitTranslationsFolder());
    }
    return installed;
}

} // namespace platform
