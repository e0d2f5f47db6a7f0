#pragma once
// The user-defined tools: the one in-memory model of "Modules.json" in the
// data folder's "Modules" folder. Read once at start-up; afterwards only the
// fields of existing tools change (edited in place by the toolbox and the
// tool settings dialog, each edit followed by Save), so a reference to a tool
// stays valid for the whole process. GUI thread only.
#include "dovrel/core/desktop/ModuleMgr.h"
#include "platform/Error.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <string>
#include <vector>

// One tool; every text is UTF-8.
struct ModuleTool {
    std::string name;         // title under the icon
    std::string path;         // absolute, relative to the Modules folder, or an http(s) address
    std::string icon;         // "" the program's icon, an http(s) address a downloaded picture
    bool admin = false;       // start elevated
    std::string param;        // command line; "" means the one argument "/startbymain"
    std::string version;      // kept unchanged
    std::string new_days;     // kept unchanged
    std::string start_folder; // working folder, absolute or relative to the Modules folder
    std::string id;           // kept unchanged
    std::string tips;         // tooltip
    bool auto_start = false;  // start with the desktop program (never for web addresses)

    bool operator==(const ModuleTool &o) const;
};

// One group of tools.
struct ModuleTab {
    std::string name;
    std::string id;
    std::vector<ModuleTool> tools;
};

class CModuleMgr : public IModuleMgr {
public:
    static CModuleMgr &Instance();

    std::string version;
    std::vector<ModuleTab> tabs;

    // Replaces the model with the file's content; a missing, malformed or
    // mistyped file leaves no tabs (no message).
    void Load() override;
    // Writes the whole model to the tool file (through a temporary file and a
    // flushed replace); false when it could not be written.
    bool Save() const;
    // Starts one tool: a web address in the browser, an elevated tool through
    // the elevation prompt, else as a detached process. With showErrors false
    // only the failure of an elevated start is reported.
    void Launch(const ModuleTool *tool, bool showErrors);
    // Starts every auto-start tool that is not a web address (no messages but
    // those of elevated starts).
    void AutoStartTools() override;

    // The tool folder (created, seeded once from the program folder, and given
    // the earlier "data/Modules.json" once per process).
    static QString ModulesDir();
    // ModulesDir() + "/Modules.json", cleaned.
    static QString ModulesJsonPath();
    // The absolute path a stored path names, or "" (see the .cpp for the rules).
    static QString ResolvePath(const std::string &path);
    // Starts `program` elevated, detached, in `folder`; `error` gets the error
    // code (0 on success; 1223 when the user dismissed the prompt).
    static bool LaunchElevated(const QString &program, const QStringList &args, const QString &folder,
                               platform::Error &error);

    // The arguments a tool's `param` gives: "/startbymain" for an empty text.
    static QStringList toolArguments(const std::string &param);
    // True when the trimmed text is an http or https address.
    static bool isWebAddress(const std::string &path);

    // Tests: the elevated start (default platform::startElevatedDetached)
    // and forgetting the cached tool folder.
    using ElevatedStarter =
        std::function<platform::Error(const std::string &, const std::vector<std::string> &, const std::string &)>;
    static void setElevatedStarterForTest(ElevatedStarter starter);
    static void resetModulesDirForTest();

private:
    CModuleMgr() = default;
};

// The argument as a Windows program's command-line splitter needs it quoted.
QString quoteProcessArgument(const QString &argument);
