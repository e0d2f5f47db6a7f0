#pragma once
// The toolkit's own stock texts (dialog buttons, message-box answers, the file
// dialog) in the language of a program's own texts, from the toolkit's
// "qtbase_<lang>.qm" that the system installs. Every program with windows
// loads them here. GUI thread only.
#include <QString>

class QTranslator;

namespace platform {

// The folder the toolkit's translations are installed in.
QString toolkitTranslationsFolder();

// "<folder>/qtbase_zh_CN.qm" for Chinese, else "<folder>/qtbase_en.qm".
QString toolkitTranslationFile(const QString &folder, bool chinese);

// Loads the toolkit's translation of the language from `folder` into
// `translator` and installs it in the application; false (nothing installed)
// when the file is missing or no application object exists. The caller keeps
// the translator and removes it again.
bool installToolkitTranslation(QTranslator &translator, bool chinese, const QString &folder);

// For programs whose own texts are Chinese only (the updater, the screen
// saver): installs the Chinese stock texts for the rest of the process, once;
// later calls only report whether that worked.
bool installChineseToolkitTexts();

} // namespace platform
