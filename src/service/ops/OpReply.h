#pragma once
// Small helpers the operation handlers share.
#include "platform/fs/OwnStoreFiles.h"

#include <cstdint>
#include <string>

// Sets the failure of an operation and returns false, for `return OpFail(...)`.
inline bool OpFail(std::uint32_t &err, std::string &msg, std::uint32_t code, const char *text)
{
    err = code;
    msg = text;
    return false;
}

// The same for a store operation: when the store refused the change with a
// notice (a file that is not its own, OwnStoreFiles.h, or a lock held too
// long), the notice is the reply's text and its error the reply's.
inline bool OpFailStore(std::uint32_t &err, std::string &msg, std::uint32_t code, const char *text)
{
    platform::Error refused = platform::kOk;
    const std::string refusal = platform::takeStoreRefusal(&refused);
    if (refusal.empty()) {
        return OpFail(err, msg, code, text);
    }
    err = refused;
    msg = refusal;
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
