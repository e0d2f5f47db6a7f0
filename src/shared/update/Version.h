#pragma once
// Versions of the system: one to four dot-separated decimal parts, each 0 to
// 1,000,000 when read from text, printed with all four parts.
#include <cstdint>
#include <string>

namespace update_engine {

struct Version {
    std::int32_t major = 0;
    std::int32_t minor = 0;
    std::int32_t patch = 0;
    std::int32_t build = 0;
};

// Leading blanks and tabs are skipped; reading stops after the fourth part or
// at the first character other than "." after a part ("1.6" -> 1.6.0.0,
// "2.0 beta" -> 2.0.0.0). Fails on a missing part ("1.", "", "v1") and on a
// part above 1,000,000.
bool parseVersion(const std::string &text, Version &out);

// "%d.%d.%d.%d".
std::string formatVersion(const Version &v);

// <0, 0 or >0; the first part that differs decides.
int compareVersions(const Version &a, const Version &b);

inline bool operator==(const Version &a, const Version &b) { return compareVersions(a, b) == 0; }
inline bool operator!=(const Version &a, const Version &b) { return compareVersions(a, b) != 0; }
inline bool operator<(const Version &a, const Version &b) { return compareVersions(a, b) < 0; }

// The version resource of an executable. Executables on this platform carry
// none: the installed version lives in the install folder's ".dvversion"
// marker, so this answers false and leaves `out` at 0.0.0.0.
bool fileVersionOf(const std::string &executablePath, Version &out);

} // namespace update_engine
