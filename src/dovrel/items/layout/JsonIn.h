#pragma once
// Reads JSON members with the library's conversions (missing members read as
// null: 0, false, 0.0 or empty text; numbers and Booleans convert into one
// another; a number read as text gives its decimal form) but without
// exceptions: a value that admits no conversion (text where a number is
// expected, an object where text is expected, a member of something that is
// not an object) reads as the empty value and clears the shared `ok` flag.
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

namespace Json {
class Value;
}

class JsonIn {
public:
    JsonIn(const Json::Value &value, bool &ok) : value_(&value), ok_(&ok) {}

    // The member `key`; null when missing. Fails when this value is neither an object nor null.
    JsonIn operator[](const char *key) const;
    bool has(const char *key) const;

    bool isArray() const;
    unsigned size() const; // elements of an array, else 0
    JsonIn at(unsigned index) const;

    bool isString() const;
    int toInt() const;
    std::int64_t toInt64() const;
    bool toBool() const;
    double toDouble() const;
    std::string toText() const;
    QString toQString() const { return QString::fromStdString(toText()); }

    const Json::Value &raw() const { return *value_; }
    bool &okFlag() const { return *ok_; }

private:
    void fail() const { *ok_ = false; }

    const Json::Value *value_;
    bool *ok_;
};

// Reads each element of the array `list` into a new record appended to `out`;
// stops with false at the first element whose FromJson rejects it. Anything
// but an array reads as an empty list.
template <typename Record>
bool readRecords(const JsonIn &list, std::vector<Record> &out)
{
    for (unsigned i = 0; i < list.size(); ++i) {
        Record record;
        if (!record.FromJson(list.at(i).raw()))
            return false;
        out.push_back(std::move(record));
    }
    return true;
}
