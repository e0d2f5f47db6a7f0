#pragma once
// The update manifest: the publisher's signed description of one release and
// its packages, and the one parser that reads it.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace update_engine {

struct ManifestFile {
    std::string path;          // package-relative, "/" between names
    std::uint64_t size = 0;
    std::string sha256;        // 64 lowercase hex digits
    std::string mode = "replace";
};

struct ManifestSeed {
    std::string path;
    std::string kind = "json-merge";
    std::string key = "path";
};

struct ManifestPackage {
    std::string id;
    std::string kind = "full"; // only the exact text "delta" marks a delta package
    std::vector<std::string> from;
    std::string url;
    std::uint64_t size = 0;    // 0: no size stated
    std::string sha256;
    std::vector<ManifestFile> files;
    std::vector<std::string> deletePaths;
    std::vector<ManifestSeed> seeds;

    bool isDelta() const { return kind == "delta"; }
};

struct UpdateManifest {
    std::int32_t schema = 1;
    std::string product;
    std::string channel;
    std::string arch;
    std::string version;
    std::string minVersion;
    std::string releasedAt;
    bool mandatory = false;
    bool paused = false;
    std::int32_t rollout = 100;
    std::map<std::string, std::string> notes;
    std::map<std::string, std::string> notesUrl;
    std::vector<ManifestPackage> packages;
};

// The largest manifest accepted (16 MiB).
constexpr std::size_t kMaxManifestBytes = 16u * 1024u * 1024u;

// Parses manifest bytes (already verified against their signature). On
// failure `error` holds the whole message: "更新清单为空或过大",
// "更新清单 JSON 无效", "更新清单里没有安装包", "更新清单版本号无效", or
// "更新清单字段类型无效：<member>" for a member that cannot be read as its type.
bool parseManifest(const std::string &bytes, UpdateManifest &out, std::string &error);

} // namespace update_engine
