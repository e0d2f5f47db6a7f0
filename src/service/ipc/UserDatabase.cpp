/*
 * Answers who a uid is and which groups a user has, from one of two sources chosen anew at each
 * lookup. When a folder is configured, its colon-separated files are read and parsed each time and
 * the system's database is not asked, even if the files lack the entry. Otherwise the reentrant
 * libc calls are used with local buffers. The only state kept between calls is the test hook,
 * guarded by its own lock.
 */
#include "service/ipc/UserDatabase.h"

#include "platform/fs/AtomicFile.h"
#include "service/TrustedEnvironment.h"

#include <cstdlib>
#include <grp.h>
#include <mutex>
#include <pwd.h>

namespace {

constexpr std::size_t kMaxTableBytes = 16u * 1024u * 1024u;

// The folder of the user database files, "" for the system's database.
std::string databaseFolder()
{
    return TrustedEnvPath("DOVREL_USER_DB");
}

// Empty fields are kept, so positions stay fixed: "a::b" gives "a", "" and "b", and an empty text
// gives one empty field.
std::vector<std::string> splitFields(const std::string &line, char separator)
{
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = line.find(separator, start);
        fields.push_back(line.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) {
            return fields;
        }
        start = end + 1;
    }
}

// Ten digits are enough for 32 bits and cannot overflow the 64-bit parse. 4294967294 is the
// highest id taken; 4294967295 is refused because it is (uid_t)-1, which stands for "no id". `id`
// is left alone on failure.
bool parseId(const std::string &text, std::uint32_t &id)
{
    if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    const unsigned long long value = std::strtoull(text.c_str(), nullptr, 10);
    if (value > 0xfffffffeULL) {
        return false;
    }
    id = std::uint32_t(value);
    return true;
}

// The entries of a database file, each split at ':' (at least `fields` of them).
std::vector<std::vector<std::string>> readTable(const std::string &folder, const std::string &name,
                                               std::size_t fields)
{
    std::vector<std::vector<std::string>> rows;
    std::string text;
    const std::string file = folder + "/" + name;
    // A file in the folder that someone else may change counts as empty.
    if (!PathTrustedForService(file) || platform::readWholeFile(file, text, kMaxTableBytes) != platform::kOk) {
        return rows;
    }
    for (const std::string &line : splitFields(text, '\n')) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::vector<std::string> row = splitFields(line, ':');
        // Shorter rows are dropped, which is what lets callers index up to `fields` - 1 unchecked.
        if (row.size() >= fields) {
            rows.push_back(std::move(row));
        }
    }
    return rows;
}

std::mutex g_delayLock;
std::function<void()> g_delay;

void delayForTests()
{
    std::function<void()> delay;
    {
        std::lock_guard<std::mutex> guard(g_delayLock);
        // Copied so that the hook runs without the lock; a slow one then holds up neither other
        // lookups nor SetUserDatabaseDelay.
        delay = g_delay;
    }
    if (delay) {
        delay();
    }
}

} // namespace

void SetUserDatabaseDelay(std::function<void()> delay)
{
    std::lock_guard<std::mutex> guard(g_delayLock);
    g_delay = std::move(delay);
}

bool LookUpUser(std::uint32_t uid, std::string &name, std::uint32_t &primaryGid)
{
    delayForTests();
    const std::string folder = databaseFolder();
    if (!folder.empty()) {
        for (const auto &row : readTable(folder, "passwd", 4)) {
            std::uint32_t id = 0;
            // The group is parsed last, so `primaryGid` is written only for the row that matches.
            // A matching row with a bad group id is passed over and the search goes on.
            if (parseId(row[2], id) && id == uid && parseId(row[3], primaryGid)) {
                name = row[0];
                return true;
            }
        }
        return false;
    }
    passwd pw {};
    passwd *found = nullptr;
    std::vector<char> buffer(16384);
    // A uid without an entry can return 0 with `found` null, so both are checked. The strings of
    // the entry lie in `buffer`, hence the copy of the name below.
    if (getpwuid_r(uid_t(uid), &pw, buffer.data(), buffer.size(), &found) != 0 || !found) {
        return false;
    }
    name = found->pw_name;
    primaryGid = found->pw_gid;
    return true;
}

bool LookUpGroup(const std::string &name, std::uint32_t &gid)
{
    delayForTests();
    const std::string folder = databaseFolder();
    if (!folder.empty()) {
        for (const auto &row : readTable(folder, "group", 3)) {
            // Fields 0 and 2 are the group's name and gid; a row without a member list will do
            // here.
            if (row[0] == name && parseId(row[2], gid)) {
                return true;
            }
        }
        return false;
    }
    group gr {};
    group *found = nullptr;
    std::vector<char> buffer(65536);
    if (getgrnam_r(name.c_str(), &gr, buffer.data(), buffer.size(), &found) != 0 || !found) {
        return false;
    }
    gid = found->gr_gid;
    return true;
}

std::vector<std::uint32_t> UserGroupIds(const std::string &name, std::uint32_t primaryGid)
{
    delayForTests();
    // The primary group comes first, whether or not its entry lists the user.
    std::vector<std::uint32_t> ids {primaryGid};
    const std::string folder = databaseFolder();
    if (!folder.empty()) {
        // Needs four fields because the members, separated by commas, are in the last one.
        for (const auto &row : readTable(folder, "group", 4)) {
            std::uint32_t gid = 0;
            if (!parseId(row[2], gid)) {
                continue;
            }
            for (const std::string &member : splitFields(row[3], ',')) {
                if (member == name) {
                    ids.push_back(gid);
                }
            }
        }
        return ids;
    }
    int count = 64;
    std::vector<gid_t> list(static_cast<std::size_t>(count));
    // A negative result means the list was too short, and `count` then holds the size needed. The
    // second try uses that size; if it fails too, only the primary group is returned.
    if (getgrouplist(name.c_str(), gid_t(primaryGid), list.data(), &count) < 0) {
        list.resize(std::size_t(count));
        if (getgrouplist(name.c_str(), gid_t(primaryGid), list.data(), &count) < 0) {
            return ids;
        }
    }
    list.resize(std::size_t(count));
    ids.assign(list.begin(), list.end());
    return ids;
}
