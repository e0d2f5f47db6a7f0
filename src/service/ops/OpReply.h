#pragma once
// Small helpers the operation handlers share.
#include <cstdint>
#include <string>

// Sets the failure of an operation and returns false, for `return OpFail(...)`.
inline bool OpFail(std::uint32_t &err, std::string &msg, std::uint32_t code, const char *text)
{
    err = code;
    msg = text;
    return false;
}

// ASCII A-Z lowered; other bytes unchanged.
inline std::string LowerAscii(std::string s)
{
    for (char &c : s) {
        if (c >= 'A' && c <= 'Z') {
            c = char(c - 'A' + 'a');
        }
    }
    return s;
}
