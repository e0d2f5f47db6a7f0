#pragma once
// The three layout documents: the desk layout (items on the program's grid,
// per screen), the box content (boxes, tabs and their items) and the box
// positions. Each is a root object with a "comm" header, made fresh at the
// moment of writing, and a "data" part. The writers can hand back the text of
// the "data" part alone so that callers compare content without the header's
// time stamp. Reading and writing the files is the callers' business.
#include "dovrel/items/layout/LayoutNodes.h"

#include <QHash>
#include <QString>

#include <string>
#include <vector>

// The desk layout.
class JSDeskNode {
public:
    // A new record: a fresh header, view type 48, everything else off or empty.
    JSDeskNode();

    JSCommNode comm;
    // Items by item key; filled only by FromJson (a later item with the same key wins).
    QHash<QString, JSItemNode> keyTable;
    bool autoArrange = false;
    int viewType = 48; // icon size in pixels
    int sortType = 0;
    bool ascending = false;
    std::vector<JSScreenNode> screens;

    // The whole document text; `dataText` (when given) receives the "data" part alone.
    std::string ToJson(std::string *dataText = nullptr) const;
    // False for an empty text (record untouched), a text without "{" or "[", a
    // parse error, or the first rejected screen.
    bool FromJson(const std::string &text);

    // Calls fn(JSItemNode &) for every item of every screen, in list order;
    // false as soon as fn returns false.
    template <typename Fn>
    bool ForEachItem(Fn &&fn)
    {
        for (JSScreenNode &screen : screens)
            for (JSItemNode &item : screen.items)
                if (!fn(item))
                    return false;
        return true;
    }
    template <typename Fn>
    bool ForEachItem(Fn &&fn) const
    {
        for (const JSScreenNode &screen : screens)
            for (const JSItemNode &item : screen.items)
                if (!fn(item))
                    return false;
        return true;
    }

    // Appends to `out` a copy of every item of this record whose key is not in
    // other's key table.
    void Compare(const JSDeskNode *other, std::vector<JSItemNode> &out) const;
};

// The box content: every box with its tabs.
class JSBoxesNode {
public:
    JSCommNode comm;
    std::vector<JSGridWindowNode> boxes;

    std::string ToJson(std::string *dataText = nullptr) const;
    // False as for the desk layout; the first rejected box fails the read.
    bool FromJson(const std::string &text);
};

// The box positions of one screen slot.
class JSBoxPosList {
public:
    JSCommNode comm;
    std::vector<JSBoxPosNode> boxes;

    std::string ToJson(std::string *dataText = nullptr) const;
    // False as for the desk layout; entries themselves are never rejected.
    bool FromJson(const std::string &text);
};
