/*
 * Turns a finished manifest check into JSON text and writes it to a file.
 */
#include "updater/check/CheckResult.h"

#include "shared/update/EngineFiles.h"

#include <json/json.h>

namespace updater {

std::string checkResultText(const ManifestCheck &check)
{
    const update_engine::UpdateManifest &m = check.manifest;
    Json::Value root(Json::objectValue);
    root["ok"] = check.ok;
    root["available"] = check.available;
    root["installed"] = update_engine::formatVersion(check.installedVersion);
    root["version"] = m.version;
    root["channel"] = m.channel;
    root["mandatory"] = m.mandatory;
    root["reason"] = check.reason;
    // Only the first entry of the notes is written; without notes the member is an empty string.
    root["notes"] = m.notes.empty() ? std::string() : m.notes.begin()->second;
    if (const update_engine::ManifestPackage *p = check.chosen()) {
        root["package_id"] = p->id;
        // Stored as a 64-bit number, so that a package over 4 GiB keeps its exact size.
        root["size"] = Json::Value(Json::UInt64(p->size));
        root["sha256"] = p->sha256;
    }
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "  ";
    builder["emitUTF8"] = false;
    return Json::writeString(builder, root);
}

void writeCheckResult(const std::string &path, const ManifestCheck &check)
{
    std::string error;
    update_engine::writeFileBytes(path, checkResultText(check), error);
}

} // namespace updater
