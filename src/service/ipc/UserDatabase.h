#pragma once
// The user database as the service asks it: who a uid is and which groups
// the user is in. The system's database (NSS) unless $DOVREL_USER_DB names a
// trusted folder (TrustedEnvironment.h) holding "passwd" and "group" files in
// the format of /etc (tests); a file there that is not trusted counts as empty.
// A lookup may block as long as the database answers slowly.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The login name and primary group of `uid`; false when the database has no
// entry for it.
bool LookUpUser(std::uint32_t uid, std::string &name, std::uint32_t &primaryGid);

// The gid of the group `name`; false when there is none.
bool LookUpGroup(const std::string &name, std::uint32_t &gid);

// Every group of the user `name` whose primary group is `primaryGid`: the
// primary group and the groups that list the user as a member.
std::vector<std::uint32_t> UserGroupIds(const std::string &name, std::uint32_t primaryGid);

// Called at the start of every lookup above (tests: a directory service that
// answers slowly). An empty function removes it.
void SetUserDatabaseDelay(std::function<void()> delay);
