/*
 * Checks the JSON documents that hold the desktop layout, the boxes with their tabs, and the box
 * positions. ToJson() wraps the data in a freshly made "comm" header and can also hand out the
 * data text alone; FromJson() reads the whole document back, and for the desk it also fills the
 * key table that Compare() looks items up in. Round trips, exact texts and hand-written inputs pin
 * the stored format. The three documents treat bad entries differently: the desk skips some, the
 * boxes refuse them and the positions accept them.
 */
#include "dovrel/items/layout/LayoutDocuments.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <cstdlib>
#include <ctime>
#include <regex>

namespace {

JSItemNode item(const QString &name, const QString &path, QPoint pos, const QString &color = QString())
{
    JSItemNode n;
    n.name = name;
    n.path = path;
    n.pos = pos;
    n.color = color;
    return n;
}

void expectSameItems(const std::vector<JSItemNode> &a, const std::vector<JSItemNode> &b)
{
    // Returns from this helper alone on a mismatch, which keeps b[i] within range below.
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].name, b[i].name);
        EXPECT_EQ(a[i].path, b[i].path);
        EXPECT_EQ(a[i].color, b[i].color);
        EXPECT_EQ(a[i].pos, b[i].pos);
    }
}

// A document around a hand-written "data" part.
std::string doc(const std::string &data)
{
    // The header has neither date nor timeStamp, so the documents built here also show that
    // reading does without them.
    return "{\"comm\":{\"version\":1},\"data\":" + data + "}";
}

// Fills stored members with values unlike the defaults, and also some that are not stored
// (deviceName, dpiX, workRect), so that a round trip shows both what is kept and what is dropped.
// The second screen has no items and no device id.
JSDeskNode sampleDesk()
{
    JSDeskNode desk;
    desk.autoArrange = true;
    desk.viewType = 96;
    desk.sortType = 3;
    desk.ascending = true;
    JSScreenNode s1;
    s1.itemSize = QSize(75, 90);
    s1.screen.monitorRect = QRect(-1920, 0, 1920, 1080);
    s1.screen.deviceId = "\\\\?\\DISPLAY#ABC#1";
    s1.screen.primary = false;
    s1.screen.scale = 1.25;
    s1.screen.deviceName = "not stored";
    s1.screen.dpiX = 120;
    s1.screen.workRect = QRect(1, 2, 3, 4);
    s1.items = {item("桌面", "/home/me/Desktop/桌面.txt", QPoint(0, 0), "#ff0000"), item("Trash", "", QPoint(75, 90))};
    JSScreenNode s2;
    s2.itemSize = QSize(113, 135);
    s2.screen.monitorRect = QRect(0, 0, 2560, 1440);
    s2.screen.primary = true;
    s2.screen.scale = 1.5;
    desk.screens = {s1, s2};
    return desk;
}

TEST(LayoutDocuments, DeskLayoutRoundTrip)
{
    const JSDeskNode desk = sampleDesk();
    std::string data;
    // The argument receives the "data" part alone, without the header, whose time would differ
    // between two writings.
    const std::string text = desk.ToJson(&data);

    JSDeskNode back;
    // A leftover value that reading has to replace.
    back.viewType = 7;
    ASSERT_TRUE(back.FromJson(text));
    EXPECT_TRUE(back.autoArrange);
    EXPECT_EQ(back.viewType, 96);
    EXPECT_EQ(back.sortType, 3);
    EXPECT_TRUE(back.ascending);
    ASSERT_EQ(back.screens.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        const JSScreenNode &a = desk.screens[i];
        const JSScreenNode &b = back.screens[i];
        EXPECT_EQ(b.itemSize, a.itemSize);
        EXPECT_EQ(b.screen.monitorRect, a.screen.monitorRect);
        EXPECT_EQ(b.screen.deviceId, a.screen.deviceId);
        EXPECT_EQ(b.screen.primary, a.screen.primary);
        EXPECT_EQ(b.screen.scale, a.screen.scale);
        // Members that are not stored keep the values of a new record.
        EXPECT_TRUE(b.screen.deviceName.isEmpty());
        EXPECT_TRUE(b.screen.workRect.isNull());
        EXPECT_EQ(b.screen.dpiX, ScreenInfo().dpiX);
        EXPECT_EQ(b.screen.scaleToPrimary, ScreenInfo().scaleToPrimary);
        expectSameItems(b.items, a.items);
    }
    // Two items give two entries, one under its path and one under its name.
    EXPECT_EQ(back.keyTable.size(), 2);
    EXPECT_TRUE(back.keyTable.contains("Trash")); // no path: keyed by its name

    // Writing the read record again gives the same data text.
    std::string data2;
    back.ToJson(&data2);
    // Equal data texts also cover members that the checks above do not compare.
    EXPECT_EQ(data2, data);
}

TEST(LayoutDocuments, ByteExactDeskText)
{
    JSDeskNode desk;
    desk.sortType = 1;
    // The first screen is filled and the second nearly untouched, so the expected text shows the
    // defaults as well: an unset item size becomes "-1,-1", an unset rectangle "0,0,0,0" and a new
    // record's view type 48. The item has no colour, and its "color" key is left out.
    JSScreenNode s;
    s.itemSize = QSize(75, 75);
    s.screen.monitorRect = QRect(0, 0, 1920, 1080);
    s.screen.deviceId = "dev\"1";
    s.screen.primary = true;
    s.screen.scale = 1.0;
    s.items = {item(QString::fromUtf8("Ünï \"名\"\x01"), "/d/a", QPoint(-5, 10))};
    JSScreenNode s2;
    s2.screen.scale = 1.25;
    desk.screens = {s, s2};

    std::string data;
    const std::string text = desk.ToJson(&data);
    // The key "is_parimary" is part of the stored format in just this spelling; changing it would
    // keep saved layouts from giving their primary flag.
    const std::string expectedData =
        "{\"screens\":["
        "{\"item_size\":\"75,75\",\"items\":[{\"name\":\"Ünï \\\"名\\\"\\u0001\",\"path\":\"/d/a\",\"pos\":\"-5,10\"}],"
        "\"screen\":{\"dev\":\"dev\\\"1\",\"geometry\":\"0,0,1920,1080\",\"is_parimary\":true,\"scale\":1}},"
        "{\"item_size\":\"-1,-1\",\"items\":[],"
        "\"screen\":{\"dev\":\"\",\"geometry\":\"0,0,0,0\",\"is_parimary\":false,\"scale\":1.25}}],"
        "\"setting\":{\"ascend\":false,\"auto_arrange\":false,\"sort_type\":1,\"view_type\":48}}";
    // The data text by itself ends in a newline, while inside the document the closing brace
    // follows it directly.
    EXPECT_EQ(data, expectedData + "\n");

    // The header is made at writing: version 1, now as text in both forms.
    static const std::regex shape(
        R"re(\{"comm":\{"date":"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d","timeStamp":"(\d+)","version":1\},"data":(.*)\}\n)re");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(text, m, shape)) << text;
    EXPECT_EQ(m[2].str(), expectedData);
    // The stamp is text in the file, hence the conversion. Five seconds of difference are allowed
    // between writing and checking.
    const long long stamp = std::stoll(m[1].str());
    EXPECT_LE(std::llabs(stamp - static_cast<long long>(std::time(nullptr))), 5);
}

// Version, date and time held in the record do not reach the text: 7 is written as 1, and the 1999
// date appears nowhere. Reading does fill the header from the text, so the record read back
// carries the new stamp.
TEST(LayoutDocuments, WriterIgnoresTheHeaderHeld)
{
    JSDeskNode desk;
    desk.comm.version = 7;
    desk.comm.date = "1999-01-01 00:00:00";
    desk.comm.timeStamp = "1";
    const std::string text = desk.ToJson();
    EXPECT_NE(text.find("\"version\":1}"), std::string::npos);
    EXPECT_EQ(text.find("1999"), std::string::npos);

    JSDeskNode back;
    ASSERT_TRUE(back.FromJson(text));
    EXPECT_EQ(back.comm.version, 1);
    EXPECT_NE(back.comm.timeStamp, "1");
}

// The first box has one filled and one untouched tab, and the second box has no tabs, so empty
// lists are written as [] and read back as entries and not dropped.
TEST(LayoutDocuments, BoxContentRoundTrip)
{
    JSBoxesNode boxes;
    JSGridWindowNode box;
    box.id = "box-1";
    box.current = 1;
    box.locker = true;
    box.folder = false;
    box.expandedHeight = 420;
    JSTabNode t1;
    t1.type = 2;
    t1.viewType = 48;
    t1.tabData = 9;
    t1.name = "工作";
    t1.items = {item("a", "/x/a", QPoint(1, 2), "blue"), item("b", "/x/b", QPoint(3, 4))};
    JSTabNode t2;
    box.tabs = {t1, t2};
    JSGridWindowNode empty;
    boxes.boxes = {box, empty};

    std::string data;
    const std::string text = boxes.ToJson(&data);
    EXPECT_EQ(data, "{\"boxes\":[{\"current\":1,\"id\":\"box-1\",\"list\":["
                    "{\"items\":[{\"color\":\"blue\",\"name\":\"a\",\"path\":\"/x/a\",\"pos\":\"1,2\"},"
                    "{\"name\":\"b\",\"path\":\"/x/b\",\"pos\":\"3,4\"}],"
                    "\"name\":\"工作\",\"tab-data\":9,\"type\":2,\"view-type\":48},"
                    "{\"items\":[],\"name\":\"\",\"tab-data\":0,\"type\":0,\"view-type\":0}],"
                    "\"setting\":{\"expanded-h\":420,\"folder\":false,\"locker\":true}},"
                    "{\"current\":0,\"id\":\"\",\"list\":[],"
                    "\"setting\":{\"expanded-h\":0,\"folder\":false,\"locker\":false}}]}\n");
    EXPECT_EQ(text.find("{\"comm\":{"), 0u);
    // data ends in a newline that the document leaves out before its own "}\n". Its tail is thus
    // data.size() - 1 + 2 characters long, which is why the cut starts at text.size() -
    // data.size() - 1.
    EXPECT_EQ(text.substr(text.size() - data.size() - 1), data.substr(0, data.size() - 1) + "}\n");

    JSBoxesNode back;
    ASSERT_TRUE(back.FromJson(text));
    ASSERT_EQ(back.boxes.size(), 2u);
    const JSGridWindowNode &b = back.boxes[0];
    EXPECT_EQ(b.id, "box-1");
    EXPECT_EQ(b.current, 1);
    EXPECT_TRUE(b.locker);
    EXPECT_FALSE(b.folder);
    EXPECT_EQ(b.expandedHeight, 420);
    ASSERT_EQ(b.tabs.size(), 2u);
    EXPECT_EQ(b.tabs[0].type, 2);
    EXPECT_EQ(b.tabs[0].viewType, 48);
    EXPECT_EQ(b.tabs[0].tabData, 9);
    EXPECT_EQ(b.tabs[0].name, "工作");
    expectSameItems(b.tabs[0].items, t1.items);
    EXPECT_TRUE(b.tabs[1].items.empty());
    EXPECT_TRUE(back.boxes[1].tabs.empty());
    std::string data2;
    back.ToJson(&data2);
    EXPECT_EQ(data2, data);
}

// The second position has no geometry. It is written as "0,0,0,0" and comes back as a null
// rectangle.
TEST(LayoutDocuments, BoxPositionsRoundTrip)
{
    JSBoxPosList list;
    JSBoxPosNode p;
    p.id = "box-1";
    p.folder = true;
    p.geometry = QRect(-100, 20, 300, 400);
    p.scale = 1.0;
    JSBoxPosNode q;
    q.id = "box-2";
    q.scale = 1.75;
    list.boxes = {p, q};
    std::string data;
    const std::string text = list.ToJson(&data);
    EXPECT_EQ(data, "{\"boxes\":[{\"folder\":true,\"geo\":\"-100,20,300,400\",\"id\":\"box-1\",\"scale\":1},"
                    "{\"folder\":false,\"geo\":\"0,0,0,0\",\"id\":\"box-2\",\"scale\":1.75}]}\n");
    JSBoxPosList back;
    ASSERT_TRUE(back.FromJson(text));
    ASSERT_EQ(back.boxes.size(), 2u);
    EXPECT_EQ(back.boxes[0].id, "box-1");
    EXPECT_TRUE(back.boxes[0].folder);
    EXPECT_EQ(back.boxes[0].geometry, p.geometry);
    EXPECT_EQ(back.boxes[0].scale, 1.0);
    EXPECT_EQ(back.boxes[1].scale, 1.75);
    EXPECT_TRUE(back.boxes[1].geometry.isNull());
}

// An item without a usable "pos" is skipped, and a screen fails only when it has items and none of
// them can be read: a bad item beside a good one leaves one item, two bad ones refuse the
// document. A wrong item_size or geometry refuses it at once. "screens" or "items" of another type
// than array count as empty, while a wrong type for the root, for "data" or for a screen entry is
// an error.
TEST(LayoutDocuments, ReadingRules)
{
    const std::string screenHead = "{\"item_size\":\"75,75\",\"screen\":{\"geometry\":\"0,0,800,600\"},\"items\":";
    const std::string good = "{\"name\":\"g\",\"path\":\"/g\",\"pos\":\"1,2\"}";
    const std::string noPos = "{\"name\":\"b\",\"path\":\"/b\"}";
    struct Case {
        const char *what;
        std::string text;
        bool ok;
        int screens; // -1: not checked
        int items;   // items of the first screen, -1: not checked
    } cases[] = {
        {"both items lack pos", doc("{\"screens\":[" + screenHead + "[" + noPos + "," + noPos + "]}]}"), false, -1, -1},
        {"one good one bad item", doc("{\"screens\":[" + screenHead + "[" + noPos + "," + good + "]}]}"), true, 1, 1},
        {"bad item_size", doc("{\"screens\":[{\"item_size\":\"75\",\"screen\":{\"geometry\":\"0,0,1,1\"}}]}"), false, -1, -1},
        {"bad geometry", doc("{\"screens\":[{\"item_size\":\"75,75\",\"screen\":{\"geometry\":\"0,0,1\"}}]}"), false, -1, -1},
        {"screens not an array", doc("{\"screens\":{}}"), true, 0, -1},
        {"items not an array", doc("{\"screens\":[" + screenHead + "7}]}"), true, 1, 0},
        {"pos as a number", doc("{\"screens\":[" + screenHead + "[{\"pos\":5}]}]}"), false, -1, -1},
        {"no setting", doc("{\"screens\":[]}"), true, 0, -1},
        {"comments allowed", "/* saved */ " + doc("{}") + " // end", true, 0, -1},
        {"parse error", "{\"comm\":", false, -1, -1},
        {"root not an object", "[1,2]", false, -1, -1},
        {"data not an object", doc("[]"), false, -1, -1},
        {"screen entry not an object", doc("{\"screens\":[3]}"), false, -1, -1},
        {"number where text is expected", doc("{\"screens\":[" + screenHead + "[{\"name\":{},\"pos\":\"1,1\"}]}]}"),
         false, -1, -1},
    };
    // A new record for each case, so that no screens are left over from the one before.
    for (const Case &c : cases) {
        JSDeskNode desk;
        EXPECT_EQ(desk.FromJson(c.text), c.ok) << c.what;
        if (c.screens >= 0) {
            EXPECT_EQ(static_cast<int>(desk.screens.size()), c.screens) << c.what;
        }
        // The check for an empty list keeps screens[0] valid when the count above has already
        // failed.
        if (c.items >= 0 && !desk.screens.empty()) {
            EXPECT_EQ(static_cast<int>(desk.screens[0].items.size()), c.items) << c.what;
        }
    }
}

// Reading overwrites all four settings, also when the "setting" object is missing, so values set
// before the call do not survive.
TEST(LayoutDocuments, MissingSettingsReadAsZero)
{
    JSDeskNode desk;
    desk.autoArrange = desk.ascending = true;
    desk.sortType = 4;
    ASSERT_TRUE(desk.FromJson(doc("{\"screens\":[]}")));
    EXPECT_EQ(desk.viewType, 0); // not the new record's 48
    EXPECT_EQ(desk.sortType, 0);
    EXPECT_FALSE(desk.autoArrange);
    EXPECT_FALSE(desk.ascending);

    // Numbers and Booleans convert into one another; a number read as text gives its digits.
    ASSERT_TRUE(desk.FromJson(doc("{\"setting\":{\"auto_arrange\":1,\"view_type\":true,\"sort_type\":2.9},"
                                  "\"screens\":[{\"item_size\":\"1,1\",\"screen\":{\"geometry\":\"0,0,1,1\","
                                  "\"dev\":12,\"is_parimary\":1,\"scale\":true},"
                                  "\"items\":[{\"name\":5,\"pos\":\"1,1\"}]}]}")));
    EXPECT_TRUE(desk.autoArrange);
    EXPECT_EQ(desk.viewType, 1);
    // 2.9 loses its fraction and is not rounded to 3.
    EXPECT_EQ(desk.sortType, 2);
    // The number 12 becomes the text "12", and the item name 5 below becomes "5".
    EXPECT_EQ(desk.screens[0].screen.deviceId, "12");
    EXPECT_TRUE(desk.screens[0].screen.primary);
    EXPECT_EQ(desk.screens[0].screen.scale, 1.0);
    EXPECT_EQ(desk.screens[0].items[0].name, "5");
}

// An empty text returns before anything is touched, whereas a text without a brace is refused only
// after the list has been emptied. A caller that keeps its record after a failed read can thus
// count on the old content in the first case only.
TEST(LayoutDocuments, EmptyOrBracelessTextIsRefusedWithoutParsing)
{
    JSDeskNode desk = sampleDesk();
    EXPECT_FALSE(desk.FromJson(""));
    EXPECT_EQ(desk.screens.size(), 2u); // an empty text leaves the record untouched
    EXPECT_FALSE(desk.FromJson("plain letters only"));
    EXPECT_TRUE(desk.screens.empty()); // the list is emptied before the check

    JSBoxesNode boxes;
    boxes.boxes.resize(1);
    EXPECT_FALSE(boxes.FromJson(""));
    EXPECT_EQ(boxes.boxes.size(), 1u);
    EXPECT_FALSE(boxes.FromJson("abc"));
    EXPECT_TRUE(boxes.boxes.empty());

    JSBoxPosList pos;
    EXPECT_FALSE(pos.FromJson("no json here"));
}

// Stricter than the desk layout: the tab has one good item and one without "pos", and the single
// bad one refuses the whole document.
TEST(LayoutDocuments, BoxTabItemWithoutPosRejectsTheDocument)
{
    const std::string tabs = "[{\"name\":\"t\",\"items\":[{\"name\":\"ok\",\"pos\":\"1,1\"},{\"name\":\"bad\"}]}]";
    JSBoxesNode boxes;
    EXPECT_FALSE(boxes.FromJson(doc("{\"boxes\":[{\"id\":\"a\",\"list\":[]},{\"id\":\"b\",\"list\":" + tabs + "}]}")));
    // Box "a" stays in the list although the result is false, while "b", where reading failed, is
    // not added. The list is therefore no sign of success.
    EXPECT_EQ(boxes.boxes.size(), 1u); // what was read before the failure

    // "current" and "expanded-h" are taken only when present.
    ASSERT_TRUE(boxes.FromJson(doc("{\"boxes\":[{\"id\":\"a\",\"setting\":{\"locker\":true}}]}")));
    // No "current" was given, so the new box keeps its initial 0 and the read as a whole still
    // succeeds.
    EXPECT_EQ(boxes.boxes[0].current, 0);
    EXPECT_EQ(boxes.boxes[0].expandedHeight, 0);
    EXPECT_TRUE(boxes.boxes[0].locker);
}

// A bad or missing geometry leaves a null rectangle and a missing scale leaves 1.0, but the entry
// stays in the list. "10,20,x,40" loses the whole rectangle and not just the unreadable width, and
// the scale beside it is still read.
TEST(LayoutDocuments, BoxPositionEntriesAreNeverRejected)
{
    JSBoxPosList list;
    ASSERT_TRUE(list.FromJson(doc("{\"boxes\":[{\"id\":\"a\",\"geo\":\"10,20,x,40\",\"scale\":1.5},"
                                  "{\"id\":\"b\",\"geo\":\"1,2,3,4\"},{\"id\":\"c\"}]}")));
    ASSERT_EQ(list.boxes.size(), 3u);
    EXPECT_TRUE(list.boxes[0].geometry.isNull());
    EXPECT_EQ(list.boxes[0].geometry, QRect(0, 0, 0, 0));
    EXPECT_EQ(list.boxes[0].scale, 1.5);
    EXPECT_EQ(list.boxes[1].geometry, QRect(1, 2, 3, 4));
    EXPECT_EQ(list.boxes[1].scale, 1.0); // no "scale"
    EXPECT_TRUE(list.boxes[2].geometry.isNull());
}

TEST(LayoutDocuments, ItemColourRules)
{
    Json::Value v;
    // The colour is empty, so no "color" member is written; the other members stay in v for the
    // reads below.
    item("n", "/p", QPoint(1, 1)).ToJson(v);
    EXPECT_FALSE(v.isMember("color"));

    JSItemNode n;
    // An old value that must not outlast a read whose "color" cannot be used.
    n.color = "old";
    v["color"] = 5;
    ASSERT_TRUE(n.FromJson(v));
    EXPECT_TRUE(n.color.isEmpty()); // cleared, and a number is not taken
    v["color"] = "#00ff00";
    ASSERT_TRUE(n.FromJson(v));
    EXPECT_EQ(n.color, "#00ff00");
}

// Items are keyed by path, or by name when the path is empty. Two items on different screens share
// "/same", so three items give two entries. Compare() collects the items of its own record whose
// key is not in the other record's key table.
TEST(LayoutDocuments, KeyTableAndCompare)
{
    const std::string screen1 = "{\"item_size\":\"1,1\",\"screen\":{\"geometry\":\"0,0,1,1\"},\"items\":["
                                "{\"name\":\"first\",\"path\":\"/same\",\"pos\":\"1,1\"},"
                                "{\"name\":\"Computer\",\"path\":\"\",\"pos\":\"2,2\"}]}";
    const std::string screen2 = "{\"item_size\":\"1,1\",\"screen\":{\"geometry\":\"1,0,1,1\"},\"items\":["
                                "{\"name\":\"second\",\"path\":\"/same\",\"pos\":\"3,3\"}]}";
    JSDeskNode stored;
    ASSERT_TRUE(stored.FromJson(doc("{\"screens\":[" + screen1 + "," + screen2 + "]}")));
    ASSERT_EQ(stored.keyTable.size(), 2);
    EXPECT_EQ(stored.keyTable.value("/same").name, "second"); // the later item wins
    EXPECT_TRUE(stored.keyTable.contains("Computer"));

    JSDeskNode shell;
    JSScreenNode s;
    s.items = {item("x", "/same", QPoint()), item("Computer", "", QPoint()), item("Recycle", "", QPoint()),
               item("new", "/new", QPoint())};
    shell.screens = {s};
    std::vector<JSItemNode> missing;
    // "/same" is found although the names differ, since the path decides, and "Computer" is found
    // by name. "Recycle" and "/new" remain, in the order of the items.
    shell.Compare(&stored, missing);
    ASSERT_EQ(missing.size(), 2u);
    EXPECT_EQ(missing[0].name, "Recycle");
    EXPECT_EQ(missing[1].path, "/new");

    // A record filled by hand has an empty key table, so every item of the other counts.
    missing.clear();
    stored.Compare(&shell, missing);
    // All three stored items are listed, including both that share "/same", because the items are
    // walked one by one and not by key.
    EXPECT_EQ(missing.size(), 3u);
}

// The walk goes through the screens in order and through the items within each. The second screen
// is empty and the third holds "z", so reaching it shows that an empty screen does not end the
// walk.
TEST(LayoutDocuments, ForEachItemStopsAtFalse)
{
    JSDeskNode desk = sampleDesk();
    JSScreenNode extra;
    extra.items = {item("z", "/z", QPoint())};
    desk.screens.push_back(extra);
    QStringList seen;
    EXPECT_TRUE(desk.ForEachItem([&](JSItemNode &n) {
        seen << n.name;
        return true;
    }));
    EXPECT_EQ(seen, QStringList({"桌面", "Trash", "z"}));
    int calls = 0;
    // The first call returns 1 < 2, which is true, and the second 2 < 2, which is false. The walk
    // ends there, leaves the third item unvisited and returns false itself.
    EXPECT_FALSE(desk.ForEachItem([&](JSItemNode &) { return ++calls < 2; }));
    EXPECT_EQ(calls, 2);
}

} // namespace
