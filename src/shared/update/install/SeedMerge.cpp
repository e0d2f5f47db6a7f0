/*
 * Adds entries from a seed JSON text to an installed file while the file's own entries stay.
 * Control starts in mergeSeedFile, which parses both sides, picks the tab merge or the generic
 * array merge, and writes only after the merge has succeeded in memory. Both merges match entries
 * by the text that textOf gives for an id, path or key. The tab merge checks list shapes before it
 * changes anything, whereas the generic one skips members that are not arrays on both sides.
 */
#include "shared/update/install/SeedMerge.h"

#include "shared/update/EngineFiles.h"
#include "shared/update/install/InstallFileOps.h"
#include "shared/update/JsonText.h"

#include <json/json.h>

namespace update_engine {

namespace {

// The JSON library's text form of a member: absent or null is "", a number its
// decimal text. Arrays and objects have no text form and read as "".
std::string textOf(const Json::Value &object, const char *name)
{
    if (!object.isObject())
        return std::string();
    const Json::Value &value = object[name];
    if (value.isArray() || value.isObject())
        return std::string();
    // A number and its string form compare equal later: id 5 and id "5" both read as 5.
    return value.asString();
}

// The first object tab of `tabs` whose "id" text equals `id`, or null.
Json::Value *findTab(Json::Value &tabs, const std::string &id)
{
    for (Json::Value &tab : tabs) {
        if (tab.isObject() && textOf(tab, "id") == id)
            return &tab;
    }
    return nullptr;
}

// Either identifier is enough: a seed tool with a new path but a known id counts as present. Empty
// texts are left out, since two tools that both lack an id are not thereby the same; a tool with
// neither text is never found.
bool hasTool(const Json::Value &tools, const std::string &path, const std::string &id)
{
    for (const Json::Value &tool : tools) {
        if (!tool.isObject())
            continue;
        if ((!path.empty() && path == textOf(tool, "path")) || (!id.empty() && id == textOf(tool, "id")))
            return true;
    }
    return false;
}

// Refuses a merge that would replace a non-array "tabs" or "tools" member.
bool checkListShapes(const Json::Value &target, const Json::Value &seed, std::string &reason)
{
    if (target.isMember("tabs") && !target["tabs"].isArray()) {
        reason = "tabs 不是数组";
        return false;
    }
    const Json::Value &seedTabs = seed["tabs"];
    if (!seedTabs.isArray() || !target.isMember("tabs"))
        return true;
    // findTab needs a modifiable value, so the search runs on a copy and the target stays const.
    // The seed list is walked here before mergeJsonLists adds its first tab, so a refusal does not
    // leave a half-merged target.
    Json::Value tabs = target["tabs"];
    for (const Json::Value &seedTab : seedTabs) {
        if (!seedTab.isObject())
            continue;
        const Json::Value *tab = findTab(tabs, textOf(seedTab, "id"));
        if (tab && tab->isMember("tools") && !(*tab)["tools"].isArray()) {
            reason = "分组的 tools 不是数组：" + textOf(seedTab, "id");
            return false;
        }
    }
    return true;
}

// The generic merge; false when no member was shared as an array by both.
bool mergeArraysByKey(Json::Value &target, const Json::Value &seed, const std::string &key)
{
    if (!seed.isObject() || !target.isObject())
        return false;
    bool taken = false;
    for (const std::string &name : seed.getMemberNames()) {
        const Json::Value &seedArray = seed[name];
        // isMember comes first because the modifiable lookup target[name] would insert a null
        // member under a missing name.
        if (!seedArray.isArray() || !target.isMember(name) || !target[name].isArray())
            continue;
        taken = true;
        Json::Value &targetArray = target[name];
        for (const Json::Value &element : seedArray) {
            if (!element.isObject())
                continue;
            const std::string text = textOf(element, key.c_str());
            bool present = false;
            if (!text.empty()) {
                // Elements appended earlier in this loop are scanned too: with key "id", seed ids
                // 1, 2, 2 against a target holding 1 add a single 2. An element without key text
                // skips the scan and is appended on each merge.
                for (const Json::Value &existing : targetArray) {
                    if (existing.isObject() && textOf(existing, key.c_str()) == text) {
                        present = true;
                        break;
                    }
                }
            }
            if (!present)
                targetArray.append(element);
        }
    }
    return taken;
}

std::string serialize(const Json::Value &value)
{
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "  ";
    builder["emitUTF8"] = true;
    return Json::writeString(builder, value);
}

} // namespace

bool mergeJsonLists(Json::Value &target, const Json::Value &seed, std::string *reason)
{
    std::string why;
    if (!target.isObject() || !seed.isObject()) {
        why = "不是 JSON 对象";
    } else if (checkListShapes(target, seed, why)) {
        if (!target.isMember("tabs"))
            target["tabs"] = Json::Value(Json::arrayValue);
        Json::Value &tabs = target["tabs"];
        const Json::Value &seedTabs = seed["tabs"];
        if (seedTabs.isArray()) {
            for (const Json::Value &seedTab : seedTabs) {
                if (!seedTab.isObject())
                    continue;
                Json::Value *tab = findTab(tabs, textOf(seedTab, "id"));
                if (!tab) {
                    tabs.append(seedTab);
                    continue;
                }
                // Created before the seed's tools are looked at, so a matched tab gains an empty
                // array even when the seed tab has none.
                if (!tab->isMember("tools"))
                    (*tab)["tools"] = Json::Value(Json::arrayValue);
                Json::Value &tools = (*tab)["tools"];
                const Json::Value &seedTools = seedTab["tools"];
                if (!seedTools.isArray())
                    continue;
                for (const Json::Value &tool : seedTools) {
                    if (tool.isObject() && !hasTool(tools, textOf(tool, "path"), textOf(tool, "id")))
                        tools.append(tool);
                }
            }
        }
        return true;
    }
    if (reason)
        *reason = why;
    return false;
}

bool mergeSeedFile(const std::string &seedBytes, const std::string &installPath, const std::string &kind,
                   const std::string &key, std::string &error)
{
    // Standard exceptions, the JSON library's among them, become an error text here. Writing is
    // the last step of each path, so a throw while parsing or merging leaves the file alone.
    try {
        Json::Value seed;
        if (!parseJsonText(seedBytes, seed)) {
            error = "种子配置无效";
            return false;
        }
        Json::Value target; // null
        if (isExistingFile(installPath)) {
            std::string bytes, readError;
            if (!readFileBytes(installPath, bytes, readError)) {
                error = "读取目标文件失败：" + readError;
                return false;
            }
            if (!parseJsonText(bytes, target)) {
                error = "目标文件 JSON 无效";
                return false;
            }
        }
        if (target.isNull())
            return writeFileBytes(installPath, seedBytes, error);

        if (kind == "modules-json" || (seed.isObject() && seed.isMember("tabs"))) {
            std::string reason;
            if (!mergeJsonLists(target, seed, &reason)) {
                error = "合并 Modules.json 失败：" + reason;
                return false;
            }
        } else if (!mergeArraysByKey(target, seed, key)) {
            // Having no array in common counts as success; skipping the write keeps the file's
            // bytes and layout.
            return true;
        }
        return writeFileBytes(installPath, serialize(target), error);
    } catch (const std::exception &e) {
        error = std::string("合并种子配置时发生异常：") + e.what();
        return false;
    }
}

} // namespace update_engine
