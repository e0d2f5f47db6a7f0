#pragma once
// One part of a web address written safely: a path segment or a query value
// that came from settings or from a user keeps its meaning inside the
// address built around it.
#include <string>

namespace platform {

// `part` with every byte but the unreserved ones (letters, digits, "-", "_",
// ".", "~") and those in `keep` written as "%XX" (upper-case hex), so a blank,
// a "/", a "?" or a "#" stays inside its part. A part that is all dots ("."
// or "..") has its dots written as "%2E" too: it never reads as a step to
// this or the parent folder. Bytes of any value (UTF-8 included) are taken.
std::string encodeUrlPart(const std::string &part, const char *keep = "");

} // namespace platform
