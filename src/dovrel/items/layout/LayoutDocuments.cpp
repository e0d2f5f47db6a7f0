/*
 * Turns the three layout documents into JSON text and back. Writing builds the data part and
 * passes it to writeDocument, which adds the header; reading goes through readDocument, where a
 * record supplies one callback to empty its lists and one to read its data. Both box documents
 * share the same templates and differ only in node type. The desk record also indexes its items by
 * key on reading, which Compare relies on.
 */
#include "dovrel/items/layout/LayoutDocuments.h"

#include "dovrel/items/layout/CompactJson.h"
#include "dovrel/items/layout/JsonIn.h"

#include <json/json.h>

namespace {

// Puts a fresh header and `data` into a new root and writes both texts.
std::string writeDocument(Json::Value data, std::string *dataText)
{
    JSCommNode comm;
    comm.Init();
    Json::Value root(Json::objectValue);
    comm.ToJson(root["comm"]);
    // Taken before the swap below, which moves the content into root and leaves data null.
    if (dataText)
        *dataText = compactJsonText(data);
    root["data"].swap(data);
    return compactJsonText(root);
}

// The reading steps every document shares: an empty text fails and leaves the
// record alone; `clear` empties the record's lists; a text without "{" or "["
// fails without parsing, and so does one that does not parse; the header is
// read; `readData` reads the "data" part.
template <typename Clear, typename ReadData>
bool readDocument(const std::string &text, JSCommNode &comm, Clear clear, ReadData readData)
{
    if (text.empty())
        return false;
    // Runs before parsing, so a text that does not parse leaves the lists empty while members such
    // as viewType keep their old values.
    clear();
    Json::Value root;
    if (!parseJsonDocument(text, root))
        return false;
    bool ok = true;
    const JsonIn in(root, ok);
    comm.FromJson(in["comm"].raw());
    // readData has to come first: its conversions clear ok, which is looked at only afterwards. A
    // root that is an array has already cleared ok at the "comm" lookup.
    return readData(in["data"]) && ok;
}

template <typename Node>
Json::Value boxesData(const std::vector<Node> &nodes)
{
    Json::Value data(Json::objectValue);
    Json::Value &list = data["boxes"];
    // Set explicitly so that an empty list writes as [] and not as null.
    list = Json::Value(Json::arrayValue);
    for (const Node &node : nodes)
        node.ToJson(list.append(Json::Value()));
    return data;
}

template <typename Node>
bool readBoxesDocument(const std::string &text, JSCommNode &comm, std::vector<Node> &boxes)
{
    return readDocument(
        text, comm, [&] { boxes.clear(); }, [&](const JsonIn &data) { return readRecords(data["boxes"], boxes); });
}

} // namespace

JSDeskNode::JSDeskNode()
{
    comm.Init();
}

std::string JSDeskNode::ToJson(std::string *dataText) const
{
    Json::Value data(Json::objectValue);
    Json::Value &setting = data["setting"];
    setting["auto_arrange"] = autoArrange;
    setting["view_type"] = viewType;
    setting["sort_type"] = sortType;
    setting["ascend"] = ascending;
    Json::Value &list = data["screens"];
    list = Json::Value(Json::arrayValue);
    for (const JSScreenNode &screen : screens)
        screen.ToJson(list.append(Json::Value()));
    return writeDocument(std::move(data), dataText);
}

bool JSDeskNode::FromJson(const std::string &text)
{
    const auto clear = [this] {
        screens.clear();
        keyTable.clear();
    };
    return readDocument(text, comm, clear, [this](const JsonIn &data) {
        const JsonIn setting = data["setting"];
        autoArrange = setting["auto_arrange"].toBool();
        viewType = setting["view_type"].toInt();
        sortType = setting["sort_type"].toInt();
        ascending = setting["ascend"].toBool();
        if (!readRecords(data["screens"], screens))
            return false;
        // Indexed only once the screens were accepted; the table holds copies, so later changes to
        // an item do not reach it.
        ForEachItem([this](const JSItemNode &item) {
            keyTable.insert(item.Key(), item);
            return true;
        });
        return true;
    });
}

void JSDeskNode::Compare(const JSDeskNode *other, std::vector<JSItemNode> &out) const
{
    ForEachItem([&](const JSItemNode &item) {
        // The other record's table is filled by FromJson, not by adding to its screens, so it must
        // have been read from text. With a null other, every item is copied.
        if (!other || !other->keyTable.contains(item.Key()))
            out.push_back(item);
        return true;
    });
}

std::string JSBoxesNode::ToJson(std::string *dataText) const
{
    return writeDocument(boxesData(boxes), dataText);
}

bool JSBoxesNode::FromJson(const std::string &text)
{
    return readBoxesDocument(text, comm, boxes);
}

std::string JSBoxPosList::ToJson(std::string *dataText) const
{
    return writeDocument(boxesData(boxes), dataText);
}

bool JSBoxPosList::FromJson(const std::string &text)
{
    return readBoxesDocument(text, comm, boxes);
}
