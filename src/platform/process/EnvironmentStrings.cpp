/*
 * Copies the text from left to right and puts getenv() values in place of the references. Inserted
 * values are not scanned again, so a % inside a value stays literal.
 */
#include "platform/process/EnvironmentStrings.h"

#include <cstdlib>

namespace platform {

std::string expandEnvironmentStrings(const std::string &text)
{
    std::string out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t open = text.find('%', pos);
        if (open == std::string::npos) {
            break;
        }
        const std::size_t close = text.find('%', open + 1);
        if (close == std::string::npos) {
            break;
        }
        const std::string name = text.substr(open + 1, close - open - 1);
        const char *value = name.empty() ? nullptr : std::getenv(name.c_str());
        out.append(text, pos, open - pos);
        if (value) {
            out += value;
            pos = close + 1;
        } else {
            // Left as it stands; the closing % may open the next reference.
            out += '%';
            out += name;
            // With A unset and B set to "x", "%A%B%" keeps "%A", resumes at the second % and ends
            // as "%Ax".
            pos = close;
        }
    }
    out.append(text, pos, std::string::npos);
    return out;
}

} // namespace platform
