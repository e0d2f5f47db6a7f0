#pragma once
// Records of the layout documents below the document level: the "comm" header,
// stored items, desk screens, box tabs, boxes and box positions. Each writes
// itself into a JSON object and reads itself back; a reader reports false when
// the record is rejected (see each reader) or when a member has a JSON type that
// admits no conversion.
#include "dovrel/core/screens/ScreenInfo.h"

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <string>
#include <vector>

namespace Json {
class Value;
}

// The header of every document: written fresh at each save, never checked on reading.
struct JSCommNode {
    int version = 0;
    std::string date;      // local time of writing, "YYYY-MM-DD hh:mm:ss"
    std::string timeStamp; // seconds since 1970 as decimal digits (written as a JSON string)

    // Version 1 and the current time in both forms.
    void Init();
    void ToJson(Json::Value &out) const;
    // Reads the three members; unreadable members stay empty. Always true.
    bool FromJson(const Json::Value &in);
};

// One stored item of the desk layout or of a box tab.
struct JSItemNode {
    QString name;
    QString path;
    QString color; // written only when not empty
    QPoint pos;    // written as "x,y"

    // The item key: the path, or the name when the path is empty.
    QString Key() const { return path.isEmpty() ? name : path; }

    void ToJson(Json::Value &out) const;
    // False when "pos" is not two whole numbers.
    bool FromJson(const Json::Value &in);
};

// One screen of the desk layout. Only the monitor rectangle, device id,
// primary flag and scale of the screen are stored.
struct JSScreenNode {
    QSize itemSize{-1, -1}; // the grid's cell size
    ScreenInfo screen;
    std::vector<JSItemNode> items;

    void ToJson(Json::Value &out) const;
    // False when "item_size" or "screen"/"geometry" does not parse, or when at
    // least one item was rejected and none accepted; rejected items are dropped.
    bool FromJson(const Json::Value &in);
};

// One tab of a box.
struct JSTabNode {
    int type = 0;
    int viewType = 0;
    int tabData = 0;
    QString name;
    std::vector<JSItemNode> items;

    void ToJson(Json::Value &out) const;
    // False at the first rejected item.
    bool FromJson(const Json::Value &in);
};

// One box with its tabs.
struct JSGridWindowNode {
    std::string id;
    int current = 0; // index of the current tab
    bool locker = false;
    bool folder = false;
    int expandedHeight = 0;
    std::vector<JSTabNode> tabs;

    void ToJson(Json::Value &out) const;
    // False at the first rejected tab.
    bool FromJson(const Json::Value &in);
};

// Where one box stands.
struct JSBoxPosNode {
    std::string id;
    bool folder = false;
    QRect geometry; // written as "left,top,width,height"; null when the text does not parse
    double scale = 1.0;
    bool user = false; // the user placed the box there ("user": true; written only when set)

    void ToJson(Json::Value &out) const;
    // Never rejects an entry for its contents; false only for unconvertible members.
    bool FromJson(const Json::Value &in);
};
