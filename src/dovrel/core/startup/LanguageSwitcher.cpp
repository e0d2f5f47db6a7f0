#include "dovrel/core/startup/LanguageSwitcher.h"

#include "platform/ErrorMessage.h"
#include "platform/gui/ToolkitTranslation.h"

#include <QCoreApplication>
#include <QLocale>

namespace {

bool systemLanguageIsChinese()
{
    return QLocale::system().language() == QLocale::Chinese;
}

QString programTranslation(const QString &name)
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/translations/") + name;
}

} // namespace

QLocale localeForTexts(bool english, const QLocale &system)
{
    const bool systemChinese = system.language() == QLocale::Chinese;
    if (english) {
        return systemChinese ? QLocale(QLocale::English, QLocale::UnitedStates) : system;
    }
    return systemChinese ? system : QLocale(QLocale::Chinese, QLocale::China);
}

LanguageSwitcher::LanguageSwitcher()
    : LanguageSwitcher(programTranslation(QStringLiteral("dovrel_zh_CN.qm")),
                       programTranslation(QStringLiteral("dovrel_en.qm")),
                       platform::toolkitTranslationsFolder())
{
}

LanguageSwitcher::LanguageSwitcher(QString chineseFile, QString englishFile, QString toolkitFolder)
    : chineseFile_(std::move(chineseFile))
    , englishFile_(std::move(englishFile))
    , toolkitFolder_(std::move(toolkitFolder))
    , chineseProbe_(&systemLanguageIsChinese)
{
}

LanguageSwitcher::~LanguageSwitcher()
{
    QCoreApplication::removeTranslator(&appTranslator_);
    QCoreApplication::removeTranslator(&toolkitTranslator_);
    // The program's texts are those of the source again.
    platform::setMessageLanguage(platform::MessageLanguage::Chinese);
    QLocale::setDefault(QLocale::system());
}

void LanguageSwitcher::apply(int language)
{
    const int value = language & 0xff;
    bool chinese = false;
    QString appFile;
    if (value == 1 || (value == 0 && chineseProbe_())) {
        chinese = true;
        appFile = chineseFile_;
    } else if (value == 0 || value == 2) {
        appFile = englishFile_;
    }

    QCoreApplication::removeTranslator(&appTranslator_);
    QCoreApplication::removeTranslator(&toolkitTranslator_);
    appInstalled_ = false;
    toolkitInstalled_ = false;

    // The toolkit's stock texts follow the same language as the program's own.
    if (!appFile.isEmpty()) {
        toolkitInstalled_ = platform::installToolkitTranslation(toolkitTranslator_, chinese, toolkitFolder_);
    }
    if (!appFile.isEmpty() && appTranslator_.load(appFile)) {
        appInstalled_ = QCoreApplication::installTranslator(&appTranslator_);
    }
    // The error texts of the Qt-free layers speak the language the program's
    // own texts now show.
    const bool english = appInstalled_ && !chinese;
    platform::setMessageLanguage(english ? platform::MessageLanguage::English : platform::MessageLanguage::Chinese);
    // So do the texts Qt takes from the locale: a file type's name in the
    // properties, a program's name in "打开方式".
    QLocale::setDefault(localeForTexts(english, QLocale::system()));
}
