#pragma once
// The publisher's version history ("history.json") as both programs read it:
// the updater takes the server's text when it reads as JSON here and hands
// it over unchanged; the desktop program lists the versions of that same
// text. One reader, so a text the updater takes is never one the desktop
// cannot read (a byte-order mark, a comment, text after the document).
#include <string>
#include <vector>

namespace update_engine {

struct HistoryVersion {
    std::string version; // never empty
    std::string date;    // "" when missing or not text
    std::string notes;   // "" when missing or not text
};

// True when `text` reads as JSON; `versions` then holds the objects of its
// "versions" array whose "version" is non-empty text, in order. On false
// `errors` (when given) says why.
bool parseUpdateHistory(const std::string &text, std::vector<HistoryVersion> &versions,
                        std::string *errors = nullptr);

} // namespace update_engine
