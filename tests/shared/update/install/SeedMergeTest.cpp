/*
 * Checks how mergeSeedFile adds the entries of a seed text to a JSON file that is already on disk.
 * Each test writes the target file, calls merge() with a seed, and reads the file back, parsed
 * through installed() or as raw text where it must stay byte for byte the same. merge() clears the
 * shared error text first, so a message checked after a call belongs to that call.
 */
#include "shared/update/JsonText.h"
#include "shared/update/install/SeedMerge.h"

#include "support/TestEnv.h"

#include <json/json.h>

#include <gtest/gtest.h>

using namespace update_engine;

namespace {

class SeedMergeTest : public dvtest::TempEnvTest {
protected:
    std::string target() { return env().path("install/Modules.json"); }

    Json::Value installed()
    {
        Json::Value root;
        // A parse failure is recorded but does not end the test, so the checks that follow still
        // run on whatever root holds.
        EXPECT_TRUE(parseJsonText(dvtest::readFile(target()), root));
        return root;
    }

    bool merge(const std::string &seed, const std::string &kind = "json-merge", const std::string &key = "path")
    {
        error.clear();
        return mergeSeedFile(seed, target(), kind, key, error);
    }

    std::string error;
};

TEST_F(SeedMergeTest, GenericMergeAppendsOnlyMissingKeys)
{
    dvtest::writeFile(target(), R"({"items":[{"path":"a","name":"mine"}],"other":1})");
    // "a" is matched by its path and keeps the user's name, "b" and the keyless object are
    // appended, and 7 is dropped because it is no object: 1 + 2 = 3 items. "extra" is not in the
    // target, so it is not added.
    ASSERT_TRUE(merge(R"({"items":[{"path":"a","name":"theirs"},{"path":"b"},{"name":"nokey"},7],"extra":[{"path":"z"}]})"))
        << error;
    Json::Value root = installed();
    ASSERT_EQ(root["items"].size(), 3u);
    EXPECT_EQ(root["items"][0]["name"].asString(), "mine");
    EXPECT_EQ(root["items"][1]["path"].asString(), "b");
    EXPECT_EQ(root["items"][2]["name"].asString(), "nokey");
    EXPECT_FALSE(root.isMember("extra"));
    EXPECT_EQ(root["other"].asInt(), 1);

    // An element without its key is added again by every merge.
    ASSERT_TRUE(merge(R"({"items":[{"path":"b"},{"name":"nokey"}]})"));
    // 3 + 1 = 4: "b" is now found by its path.
    EXPECT_EQ(installed()["items"].size(), 4u);
}

TEST_F(SeedMergeTest, NothingSharedLeavesTheFileUntouched)
{
    // The uneven spacing would not survive a parse and rewrite, so equal text shows that the file
    // was not written out again.
    const std::string text = "{ \"list\" : [1, 2],   \"n\": 3 }";
    dvtest::writeFile(target(), text);
    // "list" is an array in the target but an object in the seed, and "more" is missing from the
    // target, so there is no array on both sides to merge.
    ASSERT_TRUE(merge(R"({"list":{"path":"x"},"more":[{"path":"y"}]})"));
    EXPECT_EQ(dvtest::readFile(target()), text);
}

TEST_F(SeedMergeTest, ModulesTabsAndTools)
{
    dvtest::writeFile(target(), R"({"tabs":[
        {"name":"Mine","tools":[{"path":"/x","id":"1","note":"keep"}]},
        {"id":"dev","tools":[{"path":"/git","id":"g"}]}],"version":3})");
    // In "dev", /git matches by path although its id differs, and /other is dropped because the id
    // "g" is taken. "net" matches no tab and is appended whole.
    ASSERT_TRUE(merge(R"({"tabs":[
        {"name":"Default","tools":[{"path":"/x","id":"other"},{"path":"/y"}]},
        {"id":"dev","tools":[{"path":"/git","id":"new"},{"path":"/other","id":"g"},{"path":"/make","id":"m"}]},
        {"id":"net","tools":[{"path":"/curl"}]}]})",
                      "modules-json"))
        << error;
    const Json::Value root = installed();
    const Json::Value &tabs = root["tabs"];
    ASSERT_EQ(tabs.size(), 3u);
    // The seed tab without an id merged into the first tab without one.
    ASSERT_EQ(tabs[0]["tools"].size(), 2u);
    EXPECT_EQ(tabs[0]["tools"][0]["note"].asString(), "keep");
    EXPECT_EQ(tabs[0]["tools"][1]["path"].asString(), "/y");
    EXPECT_EQ(tabs[0]["name"].asString(), "Mine");
    // Present by path or by id: only /make is new.
    ASSERT_EQ(tabs[1]["tools"].size(), 2u);
    EXPECT_EQ(tabs[1]["tools"][1]["path"].asString(), "/make");
    EXPECT_EQ(tabs[2]["id"].asString(), "net");
    EXPECT_EQ(root["version"].asInt(), 3);
}

TEST_F(SeedMergeTest, JsonMergeKindWithTabsUsesTheModulesRules)
{
    dvtest::writeFile(target(), R"({"tabs":[{"id":"t","tools":[{"path":"/a","id":"1"}]}]})");
    // /b is dropped for its id and /c is added inside the existing tab. A generic merge by "id"
    // would have found tab "t" present and left its tools alone.
    ASSERT_TRUE(merge(R"({"tabs":[{"id":"t","tools":[{"path":"/b","id":"1"},{"path":"/c"}]}]})", "json-merge", "id"));
    const Json::Value tools = installed()["tabs"][0]["tools"];
    ASSERT_EQ(tools.size(), 2u);
    EXPECT_EQ(tools[1]["path"].asString(), "/c");
}

TEST_F(SeedMergeTest, UsersDataIsNeverReplacedByAnArray)
{
    const std::string toolsObject = R"({"tabs":[{"id":"t","tools":{"path":"/mine"}}]})";
    const std::string tabsObject = R"({"tabs":{"id":"t"}})";
    for (const std::string &text : {toolsObject, tabsObject}) {
        dvtest::writeFile(target(), text);
        EXPECT_FALSE(merge(R"({"tabs":[{"id":"t","tools":[{"path":"/new"}]}]})", "modules-json")) << text;
        EXPECT_EQ(error.rfind("合并 Modules.json 失败", 0), 0u) << error;
        EXPECT_EQ(dvtest::readFile(target()), text);
    }
    // A tab with no "tools" at all gets one.
    dvtest::writeFile(target(), R"({"tabs":[{"id":"t"}]})");
    ASSERT_TRUE(merge(R"({"tabs":[{"id":"t","tools":[{"path":"/new"}]}]})", "modules-json")) << error;
    EXPECT_EQ(installed()["tabs"][0]["tools"][0]["path"].asString(), "/new");
}

TEST_F(SeedMergeTest, BadInputsAndAbsentTargets)
{
    dvtest::writeFile(target(), "{broken");
    EXPECT_FALSE(merge(R"({"tabs":[]})"));
    EXPECT_EQ(error, "目标文件 JSON 无效");
    EXPECT_EQ(dvtest::readFile(target()), "{broken");

    // The target is still broken here, yet the error names the seed: the seed is checked first.
    EXPECT_FALSE(merge("not json"));
    EXPECT_EQ(error, "种子配置无效");

    dvtest::writeFile(target(), R"({"tabs":[]})");
    EXPECT_FALSE(merge(R"([1,2])", "modules-json"));
    EXPECT_EQ(error.rfind("合并 Modules.json 失败", 0), 0u);

    const std::string seed = "{\"tabs\": []}\n";
    // A target holding only null counts as absent, so the seed text is written as it stands, with
    // its spacing and line end.
    dvtest::writeFile(target(), "null");
    ASSERT_TRUE(merge(seed));
    EXPECT_EQ(dvtest::readFile(target()), seed);
}

} // namespace
