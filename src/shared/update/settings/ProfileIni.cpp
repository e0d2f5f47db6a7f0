/*
 * Reads and writes single keys of an ini text, leaving parsing and editing to the shared ini code.
 * The file forms wrap the text forms: a read loads the whole file and looks the key up, a write
 * edits the loaded text in memory and replaces the file only after the edit succeeded.
 */
#include "shared/update/settings/ProfileIni.h"

#include "platform/fs/AtomicFile.h"
#include "shared/ini/IniProfile.h"

namespace update_engine {

bool findProfileValue(const std::string &text, const std::string &section, const std::string &key,
                      std::string &value)
{
    // The lookup fills a local, so value changes only when the key was found.
    std::string found;
    if (ini::findText(text, section + "/" + key, found) != ini::Lookup::Text)
        return false;
    value = found;
    return true;
}

bool setProfileValue(const std::string &text, const std::string &section, const std::string &key,
                     const std::string &value, std::string &out)
{
    return ini::setText(text, section, key, value, out);
}

bool readProfileValue(const std::string &path, const std::string &section, const std::string &key,
                      std::string &value)
{
    std::string text;
    if (platform::readWholeFile(path, text) != platform::kOk)
        return false;
    return findProfileValue(text, section, key, value);
}

bool writeProfileValue(const std::string &path, const std::string &section, const std::string &key,
                       const std::string &value, std::string &error)
{
    // These characters would break the line, end the key early or resemble a section header.
    if (key.empty() || key.find_first_of("\r\n=[]") != std::string::npos) {
        error = "设置项名称无效：" + key;
        return false;
    }
    if (value.find_first_of("\r\n") != std::string::npos) {
        error = "设置值不能包含换行";
        return false;
    }
    std::string text;
    const platform::Error readErr = platform::readWholeFile(path, text);
    // A missing file or folder counts as empty settings, and the edit starts from an empty text.
    // Other read errors stop here; going on would replace existing settings with a file holding
    // just this key.
    if (readErr != platform::kOk && readErr != platform::kFileNotFound && readErr != platform::kPathNotFound) {
        error = "读取设置文件失败：" + path + " err=" + std::to_string(readErr);
        return false;
    }
    if (readErr != platform::kOk)
        text.clear();
    std::string edited;
    if (!setProfileValue(text, section, key, value, edited)) {
        error = "设置文件无法安全修改：" + path;
        return false;
    }
    const platform::Error writeErr = platform::writeFileAtomic(path, edited);
    if (writeErr != platform::kOk) {
        error = "写入设置文件失败：" + path + " err=" + std::to_string(writeErr);
        return false;
    }
    return true;
}

} // namespace update_engine
