// The user-defined tools "Modules/Modules.json" (the user edits it, and an
// update merges its package's tools into it) as the toolbox loads it at the
// start: loaded, saved as the toolbox saves it after an edit, and loaded
// again. What it promises: a file it cannot read leaves no tabs, and what it
// saves loads back as the same tools.
#include "FuzzSupport.h"

#include "dovrel/shell/CModuleMgr.h"

#include <QFile>

namespace {

std::string g_file;

void check(bool ok, const std::string &what)
{
    if (!ok) {
        dvfuzz::broken("modules_json", what);
    }
}

bool sameTabs(const std::vector<ModuleTab> &a, const std::vector<ModuleTab> &b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].name != b[i].name || a[i].id != b[i].id || a[i].tools != b[i].tools) {
            return false;
        }
    }
    return true;
}

void writeSeeds()
{
    CModuleMgr &modules = CModuleMgr::Instance();
    const auto save = [&modules](const char *name) {
        std::string bytes;
        check(modules.Save() && dvfuzz::readFileText(g_file, bytes), "cannot write a seed");
        dvfuzz::writeSeed(name, bytes);
    };
    modules.version = "2.1";
    ModuleTool notes;
    notes.name = "便签";
    notes.path = "notes/notes";
    notes.id = "notes";
    notes.tips = "打开便签";
    ModuleTool web;
    web.name = "Weather";
    web.path = "https://example.org/weather";
    web.icon = "https://example.org/weather.png";
    web.new_days = "7";
    ModuleTool admin;
    admin.name = "Disk tool";
    admin.path = "/usr/bin/gnome-disks";
    admin.admin = true;
    admin.auto_start = true;
    admin.param = "--block-device /dev/sda \"a b\"";
    admin.start_folder = "/tmp";
    admin.version = "1.0.3";
    modules.tabs = {ModuleTab {"常用", "common", {notes, web}}, ModuleTab {"System", "system", {admin}},
                    ModuleTab {"Empty", "", {}}};
    save("tools");
    modules.tabs.clear();
    save("empty");
    dvfuzz::seedsWritten();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    dvfuzz::ensureGuiApplication();
    g_file = QFile::encodeName(CModuleMgr::ModulesJsonPath()).toStdString();
    if (!dvfuzz::seedOutputFolder().empty()) {
        writeSeeds();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (!dvfuzz::writeFile(g_file, data, size)) {
        return 0;
    }
    CModuleMgr &modules = CModuleMgr::Instance();
    modules.Load();
    const std::string version = modules.version;
    const std::vector<ModuleTab> tabs = modules.tabs;
    if (tabs.empty()) {
        return 0;
    }
    check(modules.Save(), "the tools read cannot be saved");
    modules.Load();
    check(modules.version == version, "the saved version loads otherwise");
    check(sameTabs(modules.tabs, tabs), "the saved tools load otherwise");
    return 0;
}
