#pragma once
// Installs the translators for the display language: 0 follows the user's
// interface language, 1 Chinese, 2 English. The program's own texts come from
// its translation files; the toolkit's stock texts (dialog buttons, file
// dialogs) from the toolkit's "qtbase_<lang>.qm" of the same language. The
// source texts are Chinese, so a missing translation file leaves the Chinese
// texts in place; a missing toolkit file leaves the toolkit's English.
#include <QLocale>
#include <QObject>
#include <QString>
#include <QTranslator>

// The locale whose language matches the program's texts (English or
// Chinese): the system's own when it speaks that language, else the
// language's common locale. The texts Qt takes from the locale (file type
// names, program names, month names) then speak the program's language.
QLocale localeForTexts(bool english, const QLocale &system);

class LanguageSwitcher : public QObject {
    Q_OBJECT
public:
    // Translation files beside the program ("translations/") and the toolkit's
    // own folder (QLibraryInfo::TranslationsPath).
    LanguageSwitcher();
    LanguageSwitcher(QString chineseFile, QString englishFile, QString toolkitFolder);
    // Removes both translators from the application and gives the locale
    // back to the system's.
    ~LanguageSwitcher() override;

    // Whether the user's interface language is Chinese; tests may replace it.
    using ChineseProbe = bool (*)();
    void setChineseProbe(ChineseProbe probe) { chineseProbe_ = probe; }

    bool appTranslatorInstalled() const { return appInstalled_; }
    bool toolkitTranslatorInstalled() const { return toolkitInstalled_; }

public slots:
    // The value is taken as one byte; values other than 0, 1, 2 install nothing.
    // The default locale follows the language the texts then show.
    void apply(int language);

private:
    QTranslator appTranslator_;
    QTranslator toolkitTranslator_;
    QString chineseFile_;
    QString englishFile_;
    QString toolkitFolder_;
    ChineseProbe chineseProbe_;
    bool appInstalled_ = false;
    bool toolkitInstalled_ = false;
};
