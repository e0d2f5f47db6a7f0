/*
 * Converts each layout record to and from a JSON object, with points, sizes and rectangles packed
 * into comma-separated text. Containers call their children: a box writes and reads its tabs, and
 * tabs and screens their items. Each reader starts its own ok flag, so a failure reaches the
 * parent only through the returned bool. Screens drop bad items, while tabs and boxes stop at the
 * first bad child.
 */
#include "dovrel/items/layout/LayoutNodes.h"

#include "dovrel/core/base/TextUtil.h"
#include "dovrel/items/layout/JsonIn.h"

#include <json/json.h>

namespace {

std::string pairText(int a, int b)
{
    return std::to_string(a) + ',' + std::to_string(b);
}

// The last two numbers are width and height, not the right and bottom edges: left 10, top 20,
// width 300, height 200 gives "10,20,300,200".
std::string layoutRectText(const QRect &r)
{
    return pairText(r.left(), r.top()) + ',' + pairText(r.width(), r.height());
}

void itemsToJson(const std::vector<JSItemNode> &items, Json::Value &out)
{
    out = Json::Value(Json::arrayValue);
    for (const JSItemNode &item : items)
        item.ToJson(out.append(Json::Value()));
}

} // namespace

void JSCommNode::Init()
{
    std::int64_t seconds = 0;
    version = 1;
    currentTimeText(&seconds, &date);
    timeStamp = std::to_string(seconds);
}

void JSCommNode::ToJson(Json::Value &out) const
{
    out = Json::Value(Json::objectValue);
    out["version"] = version;
    out["date"] = date;
    out["timeStamp"] = timeStamp;
}

bool JSCommNode::FromJson(const Json::Value &value)
{
    bool ok = true; // a damaged header does not fail the document
    const JsonIn in(value, ok);
    version = in["version"].toInt();
    date = in["date"].toText();
    timeStamp = in["timeStamp"].toText();
    return true;
}

void JSItemNode::ToJson(Json::Value &out) const
{
    out = Json::Value(Json::objectValue);
    out["name"] = name.toStdString();
    out["path"] = path.toStdString();
    if (!color.isEmpty())
        out["color"] = color.toStdString();
    out["pos"] = pairText(pos.x(), pos.y());
}

bool JSItemNode::FromJson(const Json::Value &value)
{
    bool ok = true;
    const JsonIn in(value, ok);
    name = in["name"].toQString();
    path = in["path"].toQString();
    // Cleared first because the member is optional; a color that is not a string is skipped
    // without failing the item.
    color.clear();
    const JsonIn colorIn = in["color"];
    if (colorIn.isString())
        color = colorIn.toQString();
    QPoint p;
    // On a rejected position, name, path and color are already overwritten and only pos keeps its
    // old value.
    if (!parsePointText(in["pos"].toText(), p))
        return false;
    pos = p;
    return ok;
}

void JSScreenNode::ToJson(Json::Value &out) const
{
    out = Json::Value(Json::objectValue);
    Json::Value &s = out["screen"];
    s = Json::Value(Json::objectValue);
    s["geometry"] = layoutRectText(screen.monitorRect);
    s["dev"] = screen.deviceId.toStdString();
    // This spelling is the stored key and the reader looks up the same one; changing it would make
    // existing files read the flag as false.
    s["is_parimary"] = screen.primary;
    s["scale"] = screen.scale;
    out["item_size"] = pairText(itemSize.width(), itemSize.height());
    itemsToJson(items, out["items"]);
}

bool JSScreenNode::FromJson(const Json::Value &value)
{
    bool ok = true;
    const JsonIn in(value, ok);
    QPoint size;
    if (!parsePointText(in["item_size"].toText(), size))
        return false;
    const JsonIn s = in["screen"];
    QRect geometry;
    if (!parseRectText(s["geometry"].toText(), geometry))
        return false;
    // Both texts have parsed by now, so a rejection above leaves the record untouched.
    itemSize = QSize(size.x(), size.y());
    // Reset so that members the document does not store hold their defaults and not values from an
    // earlier use of the record.
    screen = ScreenInfo();
    screen.monitorRect = geometry;
    screen.deviceId = s["dev"].toQString();
    screen.primary = s["is_parimary"].toBool();
    screen.scale = s["scale"].toDouble();

    items.clear();
    int accepted = 0;
    int rejected = 0;
    const JsonIn list = in["items"];
    for (unsigned i = 0; i < list.size(); ++i) {
        JSItemNode item;
        // raw() gives the item a flag of its own, so a bad one does not clear this screen's ok.
        if (item.FromJson(list.at(i).raw())) {
            items.push_back(std::move(item));
            ++accepted;
        } else {
            ++rejected;
        }
    }
    // Two good items and one bad keep the screen with two; three bad ones reject it. An empty list
    // is accepted with no items.
    if (rejected > 0 && accepted == 0)
        return false;
    return ok;
}

void JSTabNode::ToJson(Json::Value &out) const
{
    out = Json::Value(Json::objectValue);
    itemsToJson(items, out["items"]);
    out["name"] = name.toStdString();
    out["tab-data"] = tabData;
    out["type"] = type;
    out["view-type"] = viewType;
}

bool JSTabNode::FromJson(const Json::Value &value)
{
    bool ok = true;
    const JsonIn in(value, ok);
    type = in["type"].toInt();
    viewType = in["view-type"].toInt();
    tabData = in["tab-data"].toInt();
    name = in["name"].toQString();
    items.clear();
    return readRecords(in["items"], items) && ok;
}

void JSGridWindowNode::ToJson(Json::Value &out) const
{
    out = Json::Value(Json::objectValue);
    Json::Value &list = out["list"];
    list = Json::Value(Json::arrayValue);
    for (const JSTabNode &tab : tabs)
        tab.ToJson(list.append(Json::Value()));
    Json::Value &setting = out["setting"];
    setting["locker"] = locker;
    setting["folder"] = folder;
    setting["expanded-h"] = expandedHeight;
    out["id"] = id;
    out["current"] = current;
}

bool JSGridWindowNode::FromJson(const Json::Value &value)
{
    bool ok = true;
    const JsonIn in(value, ok);
    id = in["id"].toText();
    // A missing member keeps the value already in the record, 0 in a new one; a member present as
    // null counts as there and reads as 0.
    if (in.has("current"))
        current = in["current"].toInt();
    const JsonIn setting = in["setting"];
    locker = setting["locker"].toBool();
    folder = setting["folder"].toBool();
    if (setting.has("expanded-h"))
        expandedHeight = setting["expanded-h"].toInt();
    tabs.clear();
    return readRecords(in["list"], tabs) && ok;
}

void JSBoxPosNode::ToJson(Json::Value &out) const
{
    out = Json::Value(Json::objectValue);
    out["id"] = id;
    out["folder"] = folder;
    out["geo"] = layoutRectText(geometry);
    out["scale"] = scale;
    if (user) {
        out["user"] = true;
    }
}

bool JSBoxPosNode::FromJson(const Json::Value &value)
{
    bool ok = true;
    const JsonIn in(value, ok);
    id = in["id"].toText();
    folder = in["folder"].toBool();
    QRect geo;
    geometry = parseRectText(in["geo"].toText(), geo) ? geo : QRect();
    // Only a missing scale gives 1.0; one stored as null reads as 0.0.
    scale = in.has("scale") ? in["scale"].toDouble() : 1.0;
    user = in.has("user") && in["user"].toBool();
    return ok;
}
