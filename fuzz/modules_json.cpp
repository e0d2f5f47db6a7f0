// The user-defined tools "Modules/Modules.json" (the user edits it, and an
// update merges its package's tools into it) as the toolbox loads it at the
// start: loaded, saved as the toolbox saves it after an edit, and loaded
// again. What it promises: a file it cannot read leaves no tabs, and what it
// saves loads back as the same tools. And a file of the documented form as
// Qt's JSON reader reads it (a version text, a list of tab objects of texts
// whose tools are objects of texts and switches), the input where it is one
// and one Qt's writer makes of the fuzz bytes, loads with those tabs and
// tools.
#include "ByteSource.h"
#include "FuzzSupport.h"
#include "QtJsonJudge.h"

#include "dovrel/shell/CModuleMgr.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

namespace modules_json_target {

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


const char *const kToolTexts[] = {"name", "path", "icon", "param", "version", "new_days", "start_folder", "id", "tips"};

bool text(const QJsonObject &object, const char *name, std::string &out)
{
    const QJsonValue value = object.value(QLatin1String(name));
    out = value.toString().toStdString();
    return value.isString() || value.isUndefined();
}

bool flag(const QJsonObject &object, const char *name, bool &out)
{
    const QJsonValue value = object.value(QLatin1String(name));
    out = value.toBool();
    return value.isBool() || value.isUndefined();
}

// The tools Qt reads in `root` when it is of the documented form.
bool documentedTools(const QJsonObject &root, std::string &version, std::vector<ModuleTab> &tabs)
{
    if (!text(root, "version", version) || !root.value(QStringLiteral("tabs")).isArray()) {
        return false;
    }
    for (const QJsonValue &tabValue : root.value(QStringLiteral("tabs")).toArray()) {
        const QJsonObject object = tabValue.toObject();
        ModuleTab tab;
        const QJsonValue tools = object.value(QStringLiteral("tools"));
        if (!tabValue.isObject() || !text(object, "name", tab.name) || !text(object, "id", tab.id) ||
            !(tools.isArray() || tools.isUndefined())) {
            return false;
        }
        for (const QJsonValue &toolValue : tools.toArray()) {
            const QJsonObject t = toolValue.toObject();
            ModuleTool tool;
            std::string *texts[] = {&tool.name, &tool.path, &tool.icon, &tool.param, &tool.version,
                                    &tool.new_days, &tool.start_folder, &tool.id, &tool.tips};
            bool ok = toolValue.isObject() && flag(t, "admin", tool.admin) && flag(t, "auto_start", tool.auto_start);
            for (std::size_t i = 0; i < 9; ++i) {
                ok = ok && text(t, kToolTexts[i], *texts[i]);
            }
            if (!ok) {
                return false;
            }
            tab.tools.push_back(tool);
        }
        tabs.push_back(tab);
    }
    return true;
}

// A text the judge takes as a tool file: loaded with the tools Qt reads.
void checkDocumented(const QByteArray &bytes, const char *what)
{
    QJsonObject root;
    std::string version;
    std::vector<ModuleTab> tabs;
    // (The tool file is read as strict JSON.)
    if (QString::fromUtf8(bytes).toUtf8() != bytes || !dvfuzz::onlyPairedSurrogates(bytes) ||
        !dvfuzz::noRawControlInTexts(bytes) || !dvfuzz::judgedObject(bytes, root) || !documentedTools(root, version, tabs) ||
        !dvfuzz::writeFile(g_file, bytes.toStdString())) {
        return;
    }
    CModuleMgr &modules = CModuleMgr::Instance();
    modules.Load();
    check(modules.version == version && sameTabs(modules.tabs, tabs),
          std::string(what) + " loads otherwise than Qt reads it:\n" + bytes.toStdString());
}

QByteArray generatedFile(const std::uint8_t *data, std::size_t size)
{
    dvfuzz::ByteSource bytes(data, size);
    QJsonObject root;
    if (bytes.flag()) {
        root.insert(QStringLiteral("version"), QString::fromStdString(bytes.utf8Text(6)));
    }
    QJsonArray tabs;
    for (unsigned i = bytes.below(4); i > 0; --i) {
        QJsonObject tab;
        tab.insert(QStringLiteral("name"), QString::fromStdString(bytes.utf8Text(8)));
        if (bytes.flag()) {
            tab.insert(QStringLiteral("id"), QString::fromStdString(bytes.utf8Text(8)));
        }
        QJsonArray tools;
        for (unsigned k = bytes.below(4); k > 0; --k) {
            QJsonObject tool;
            for (const char *name : kToolTexts) {
                if (bytes.flag()) {
                    tool.insert(QLatin1String(name), QString::fromStdString(bytes.utf8Text(12, true)));
                }
            }
            for (const char *name : {"admin", "auto_start"}) {
                if (bytes.flag()) {
                    tool.insert(QLatin1String(name), bytes.flag());
                }
            }
            tools.append(tool);
        }
        tab.insert(QStringLiteral("tools"), tools);
        tabs.append(tab);
    }
    root.insert(QStringLiteral("tabs"), tabs);
    return QJsonDocument(root).toJson(bytes.flag() ? QJsonDocument::Compact : QJsonDocument::Indented);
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
    checkDocumented(QByteArray(reinterpret_cast<const char *>(data), int(size)), "a tool file in the documented form");
    checkDocumented(generatedFile(data, size), "a tool file Qt wrote");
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

} // namespace modules_json_target
