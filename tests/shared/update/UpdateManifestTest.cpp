/*
 * Tests how the JSON update manifest is turned into an UpdateManifest, and which error text each
 * kind of bad input gives. parseOk and parseError each make one expectation about success and hand
 * back the manifest or the message for closer checks. The cases separate values that are converted
 * or defaulted from those that make the whole document fail.
 */
#include "shared/update/UpdateManifest.h"

#include <gtest/gtest.h>

using namespace update_engine;

namespace {

// The expectation does not stop the test, so after a failure the caller goes on with whatever was
// filled in; the failure message carries the JSON and the error.
UpdateManifest parseOk(const std::string &json)
{
    UpdateManifest m;
    std::string error;
    EXPECT_TRUE(parseManifest(json, m, error)) << json << " -> " << error;
    return m;
}

std::string parseError(const std::string &json)
{
    UpdateManifest m;
    std::string error;
    EXPECT_FALSE(parseManifest(json, m, error)) << json;
    return error;
}

TEST(UpdateManifestTest, FullDocument)
{
    // Mixes value types on purpose: the size as a string is read as 2048, the number 7 among the
    // notes becomes text, and unknown members are ignored. The later packages leave out most
    // members to show the defaults.
    const UpdateManifest m = parseOk(R"({
      "schema": 2, "product": "dovrel", "channel": "stable", "arch": "x64",
      "version": "1.6.2", "min_version": "1.2", "released_at": "2024-05-01",
      "mandatory": true, "paused": false, "rollout": 25,
      "notes": {"zh": "修复", "en": 7}, "notes_url": {"en": "https://x/n"},
      "unknown": {"deep": [1, 2]},
      "packages": [{
        "id": "full-1", "url": "p.zip", "size": "2048", "sha256": "ab",
        "from": ["1.6.0.0", "*"], "delete": ["old.txt"],
        "files": [{"path": "bin/a", "size": 2048, "sha256": "cd"}, {"path": "b", "mode": "seed"}],
        "seeds": [{"path": "Modules.json"}]
      }, {"kind": "Delta", "size": -1}, {"kind": "delta", "size": 12.5}]
    })");
    EXPECT_EQ(m.schema, 2);
    EXPECT_EQ(m.product, "dovrel");
    EXPECT_EQ(m.version, "1.6.2");
    EXPECT_EQ(m.minVersion, "1.2");
    EXPECT_EQ(m.releasedAt, "2024-05-01");
    EXPECT_TRUE(m.mandatory);
    EXPECT_EQ(m.rollout, 25);
    ASSERT_EQ(m.notes.size(), 2u);
    EXPECT_EQ(m.notes.at("zh"), "修复");
    EXPECT_EQ(m.notes.at("en"), "7");
    EXPECT_EQ(m.notesUrl.at("en"), "https://x/n");
    ASSERT_EQ(m.packages.size(), 3u);
    const ManifestPackage &p = m.packages[0];
    EXPECT_EQ(p.id, "full-1");
    // The first package has no kind, and a missing kind means full.
    EXPECT_EQ(p.kind, "full");
    EXPECT_FALSE(p.isDelta());
    EXPECT_EQ(p.size, 2048u);
    EXPECT_EQ(p.from, (std::vector<std::string>{"1.6.0.0", "*"}));
    EXPECT_EQ(p.deletePaths, (std::vector<std::string>{"old.txt"}));
    ASSERT_EQ(p.files.size(), 2u);
    EXPECT_EQ(p.files[0].size, 2048u);
    EXPECT_EQ(p.files[0].mode, "replace");
    EXPECT_EQ(p.files[1].mode, "seed");
    ASSERT_EQ(p.seeds.size(), 1u);
    // The seed gives only its path; kind and key are filled in with their defaults.
    EXPECT_EQ(p.seeds[0].kind, "json-merge");
    EXPECT_EQ(p.seeds[0].key, "path");
    EXPECT_FALSE(m.packages[1].isDelta()); // the kind compares exactly
    EXPECT_EQ(m.packages[1].size, 0u);     // a negative size is no size
    EXPECT_TRUE(m.packages[2].isDelta());
    EXPECT_EQ(m.packages[2].size, 0u);     // so is a fractional one
}

TEST(UpdateManifestTest, ScalarDefaultsAndConversions)
{
    struct Case {
        const char *json;
        std::int32_t rollout;
        std::int32_t schema;
        bool mandatory;
        const char *product;
    };
    // A missing member and a null one differ: without rollout the value is 100, with null it is 0,
    // and schema goes from 1 to 0 likewise. Fractions are cut, not rounded, so 50.9 gives 50, and
    // true counts as 1. Flags and names are not converted: the string "true" leaves mandatory
    // false, and the number 5 leaves product empty.
    const Case cases[] = {
        {R"({"version":"1","packages":[]})", 100, 1, false, ""},
        {R"({"version":"1","packages":[],"rollout":50.9})", 50, 1, false, ""},
        {R"({"version":"1","packages":[],"rollout":null,"schema":null})", 0, 0, false, ""},
        {R"({"version":"1","packages":[],"rollout":true,"schema":3.7})", 1, 3, false, ""},
        {R"({"version":"1","packages":[],"mandatory":"true","product":5})", 100, 1, false, ""},
    };
    for (const Case &c : cases) {
        const UpdateManifest m = parseOk(c.json);
        EXPECT_EQ(m.rollout, c.rollout) << c.json;
        EXPECT_EQ(m.schema, c.schema) << c.json;
        EXPECT_EQ(m.mandatory, c.mandatory) << c.json;
        EXPECT_EQ(m.product, c.product) << c.json;
        EXPECT_TRUE(m.packages.empty());
    }
}

TEST(UpdateManifestTest, Failures)
{
    EXPECT_EQ(parseError(""), "更新清单为空或过大");
    EXPECT_EQ(parseError("not json"), "更新清单 JSON 无效");
    EXPECT_EQ(parseError("[1,2]"), "更新清单 JSON 无效");
    EXPECT_EQ(parseError(R"({"version":"1.0"})"), "更新清单里没有安装包");
    // An object in place of the packages array gets the same error as no packages at all, while an
    // empty array is accepted.
    EXPECT_EQ(parseError(R"({"version":"1.0","packages":{}})"), "更新清单里没有安装包");
    // The version follows the rules of parseVersion, so a trailing dot or a part above 1000000
    // rejects the whole manifest.
    for (const char *version : {"", "v1.0", "1.", "1.1000001"}) {
        EXPECT_EQ(parseError(std::string(R"({"packages":[],"version":")") + version + "\"}"), "更新清单版本号无效");
    }
    EXPECT_EQ(parseError(R"({"packages":[],"version":1.5})"), "更新清单版本号无效"); // numbers are not converted
}

TEST(UpdateManifestTest, UnreadableMembersEndCleanly)
{
    // Here a wrong type is an error and not a default: the rollout as a string fails although a
    // package size may be one, and 1e12 does not fit the 32-bit rollout. Lists and packages are
    // covered too, since one bad element has to fail the whole document.
    const char *docs[] = {
        R"({"version":"1","packages":[],"rollout":"50"})",
        R"({"version":"1","packages":[],"schema":[1]})",
        R"({"version":"1","packages":[],"rollout":1e12})",
        R"({"version":"1","packages":[],"notes":{"en":[1]}})",
        R"({"version":"1","packages":[{"from":[{}]}]})",
        R"({"version":"1","packages":[{"delete":[[1]]}]})",
        R"({"version":"1","packages":[7]})",
    };
    for (const char *doc : docs) {
        const std::string error = parseError(doc);
        // rfind with position 0 tests for a prefix, so only the start of the message is fixed and
        // the detail after the colon is free.
        EXPECT_EQ(error.rfind("更新清单字段类型无效：", 0), 0u) << doc << " -> " << error;
    }
    // A null package reads as all defaults.
    const UpdateManifest m = parseOk(R"({"version":"1","packages":[null]})");
    ASSERT_EQ(m.packages.size(), 1u);
    EXPECT_EQ(m.packages[0].kind, "full");
}

TEST(UpdateManifestTest, SizeLimit)
{
    const std::string head = R"({"version":"1.0","packages":[],"pad":")";
    const std::string tail = "\"}";
    // The padding is computed so that head, filler and tail together are exactly
    // kMaxManifestBytes, which is 16 MiB and still allowed.
    std::string doc = head + std::string(kMaxManifestBytes - head.size() - tail.size(), 'x') + tail;
    ASSERT_EQ(doc.size(), 16777216u);
    parseOk(doc);
    // Inserted at head.size(), the extra byte lands inside the pad string. The JSON stays valid,
    // so only the size can cause the refusal.
    doc.insert(head.size(), "x");
    EXPECT_EQ(parseError(doc), "更新清单为空或过大");
}

} // namespace
