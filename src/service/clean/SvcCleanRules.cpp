/*
 * Builds one process-wide table of cleaning rules and a map of app folders on the first lookup,
 * then answers lookups by id from them. The rule file is tried first, and the built-in rules step
 * in when it yields no rule. A path from either source is normalised and tested against the
 * refused folders before it is stored. The two lookups and the reset share one lock, and the
 * lookups hand out copies, so a result stays valid after a later reset.
 */
#include "service/clean/SvcCleanRules.h"

#include "platform/fs/KnownFolders.h"
#include "platform/fs/Paths.h"
#include "service/CallerLog.h"
#include "service/SvcLog.h"
#include "service/clean/SvcCleanPaths.h"
#include "shared/pipe/PipeEnvelope.h"

#include <json/value.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <pwd.h>
#include <sys/stat.h>

namespace {

const char kRuleFileName[] = "clean_rules.json";

struct RuleState {
    std::mutex lock; // the rules lock
    // Means that loading was tried, not that a file was found; ResetCleanRules clears it.
    bool loaded = false;
    std::string ruleFolder; // "" = the service program's folder
    std::vector<ServiceCleanRule> table;
    std::map<std::string, std::string> apps;
};

RuleState &ruleState()
{
    static RuleState s;
    return s;
}

// Owned by root and not writable by group or others.
bool rootOnly(const struct stat &st)
{
    return st.st_uid == 0 && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// The rule file counts only when it is a plain file that only root can
// change, in a folder that only root can change.
bool ruleFileTrusted(const std::string &folder, const std::string &file)
{
    struct stat dir {};
    struct stat st {};
    // stat follows a link at the folder, so the target's owner and mode are tested. lstat does not
    // follow one at the file, so a rule file that is a link fails the S_ISREG test below.
    if (::stat(folder.c_str(), &dir) != 0 || ::lstat(file.c_str(), &st) != 0) {
        return false; // a missing file is no reason for a warning
    }
    if (!S_ISREG(st.st_mode) || !rootOnly(st) || !rootOnly(dir)) {
        WriteOpLog(kSvcLogWarn, "clean rules: %s ignored: it or its folder may be changed by others than root",
                    file.c_str());
        return false;
    }
    return true;
}

// Gathers /root, $HOME and the home fields read from /etc/passwd. Duplicates may stay, because the
// list serves only for comparisons.
std::vector<std::string> homeFolders()
{
    std::vector<std::string> homes {"/root"};
    if (const char *home = std::getenv("HOME")) {
        if (platform::isAbsolutePath(home)) {
            homes.push_back(platform::normalizePath(home));
        }
    }
    if (FILE *f = std::fopen("/etc/passwd", "re")) {
        passwd pw {};
        passwd *entry = nullptr;
        char buf[4096];
        while (::fgetpwent_r(f, &pw, buf, sizeof(buf), &entry) == 0 && entry) {
            if (entry->pw_dir && platform::isAbsolutePath(entry->pw_dir)) {
                homes.push_back(platform::normalizePath(entry->pw_dir));
            }
        }
        std::fclose(f);
    }
    return homes;
}

bool refusedForm(const std::string &p, const std::vector<std::string> &homes)
{
    // The parent test refuses /usr but lets /usr/share go on to the tests below.
    if (p.empty() || p == "/" || platform::parentPath(p) == "/" || p == "/var/lib") {
        return true; // the root, a top-level folder, the machines' state folders
    }
    // Refuses /home/a even when no account names it as its home; /home/a/cache passes this test.
    if (platform::parentPath(p) == "/home") {
        return true;
    }
    for (const std::string &home : homes) {
        // Compares for equality, so a folder below a home, such as /root/.cache, is not refused
        // here.
        if (home != "/" && p == home) {
            return true;
        }
    }
    // The path under test is the outer folder here, not the inner one. With the program in
    // /opt/x/bin, both /opt/x and /opt/x/bin are refused, while /opt/x/bin/tmp is not.
    return platform::pathIsSameOrInside(platform::programDir(), p) ||
           platform::pathIsSameOrInside(platform::machineStateDir(), p);
}

// A path of the rule file: absolute only, normalised, not a refused folder.
bool takePath(const Json::Value &value, std::string &out)
{
    if (!value.isString()) {
        return false;
    }
    const std::string text = value.asString();
    if (text.size() < 2 || text[0] != '/') {
        return false; // relative and device paths are dropped without a message
    }
    // The output is written before the refusal test, so callers may use it only when true comes
    // back.
    out = NormalizeFullPath(text);
    if (IsRefusedCleanPath(out)) {
        WriteOpLog(kSvcLogWarn, "clean rules: path %s refused", out.c_str());
        return false;
    }
    return true;
}

// A bad path costs the rule just that path, while a non-integer age, an empty id or a list with no
// accepted path drops the whole rule. Rules with the same id are all stored, and the lookup takes
// the first.
void readRules(const Json::Value &rules, std::vector<ServiceCleanRule> &table)
{
    for (const Json::Value &element : rules) {
        if (!element.isObject()) {
            continue;
        }
        ServiceCleanRule rule;
        const Json::Value &id = element["id"];
        rule.id = id.isString() ? id.asString() : std::string();
        const Json::Value &age = element["min_age_hours"];
        if (!age.isNull() && !age.isInt()) {
            continue; // an age that is no integer leaves the rule's meaning open
        }
        rule.min_age_hours = age.isNull() ? 0 : age.asInt();
        const Json::Value &paths = element["paths"];
        if (paths.isArray()) {
            for (const Json::Value &p : paths) {
                std::string taken;
                if (takePath(p, taken)) {
                    rule.paths.push_back(taken);
                }
            }
        }
        if (!rule.id.empty() && !rule.paths.empty()) {
            table.push_back(rule);
        }
    }
}

void readApps(const Json::Value &apps, std::map<std::string, std::string> &map)
{
    if (!apps.isObject()) {
        return;
    }
    for (const std::string &name : apps.getMemberNames()) {
        std::string folder;
        if (!name.empty() && takePath(apps[name], folder)) {
            map[name] = folder;
        }
    }
}

// Steps 2 to 6 of the loading: the file's rules and apps, when it has any.
void readRuleFile(RuleState &s)
{
    const std::string folder = s.ruleFolder.empty() ? platform::programDir() : s.ruleFolder;
    const std::string file = platform::joinPath(folder, kRuleFileName);
    std::string text;
    // The order counts: owner and mode are tested before the content is read, and text without any
    // bracket is dropped before it reaches the parser.
    if (!ruleFileTrusted(folder, file) || !ReadSmallFile(file, text) ||
        text.find_first_of("{[") == std::string::npos) {
        return;
    }
    Json::Value root;
    // Without a "rules" array the apps are skipped too. An empty array is enough to have them
    // read; the built-in rules then fill the table and the file's apps stay.
    if (!ParseJsonText(text, root) || !root.isObject() || !root["rules"].isArray()) {
        return;
    }
    readRules(root["rules"], s.table);
    readApps(root["apps"], s.apps);
}

} // namespace

bool IsRefusedCleanPath(const std::string &normalizedPath)
{
    const std::vector<std::string> homes = homeFolders();
    if (refusedForm(normalizedPath, homes)) {
        return true;
    }
    // The second test catches a link: /srv/data/x pointing to /home/a passes as written but is
    // refused by its real path. When realPath gives nothing, the first test alone decides.
    const std::string real = platform::realPath(normalizedPath);
    return !real.empty() && refusedForm(real, homes);
}

void GetBuiltinCleanRules(std::vector<ServiceCleanRule> &table)
{
    const std::string w = GetSvcWindowsDir();
    const std::string p = GetSvcProgramDataDir();
    struct Builtin {
        const char *id;
        std::int32_t hours;
        std::vector<std::pair<const std::string *, const char *>> paths;
    };
    // Each path is a base, &w or &p, and a tail below it: with w as /srv/Windows, "Temp" becomes
    // /srv/Windows/Temp. The ages are in hours, so 168 is seven days.
    const Builtin builtins[] = {
        {"win.temp", 24, {{&w, "Temp"}}},
        {"win.update.cache", 0, {{&w, "SoftwareDistribution/Download"}}},
        {"win.wer", 168,
         {{&p, "Microsoft/Windows/WER/ReportArchive"},
          {&p, "Microsoft/Windows/WER/ReportQueue"},
          {&p, "Microsoft/Windows/WER/Temp"}}},
        {"win.memdump", 168, {{&w, "MEMORY.DMP"}, {&w, "Minidump"}}},
        {"win.deliveryopt", 0, {{&p, "Microsoft/Windows/DeliveryOptimization/Cache"}}},
        {"win.logs", 168, {{&w, "Logs/CBS"}, {&w, "Logs/DISM"}, {&w, "Logs/WindowsUpdate"}}},
    };
    for (const Builtin &b : builtins) {
        ServiceCleanRule rule;
        rule.id = b.id;
        rule.min_age_hours = b.hours;
        for (const auto &path : b.paths) {
            const std::string full = NormalizeFullPath(platform::joinPath(*path.first, path.second));
            if (!IsRefusedCleanPath(full)) {
                rule.paths.push_back(full);
            }
        }
        // Added even when all its paths were refused, unlike a rule from the file: the id is still
        // found, with nothing to walk.
        table.push_back(rule);
    }
}

// Takes no lock itself: both lookups call it with the mutex held, and locking that mutex again in
// the same thread would hang.
void LoadCleanRulesFile()
{
    RuleState &s = ruleState();
    if (s.loaded) {
        return;
    }
    s.loaded = true;
    readRuleFile(s);
    if (s.table.empty()) {
        GetBuiltinCleanRules(s.table);
    }
}

bool FindCleanRule(const std::string &id, ServiceCleanRule &rule)
{
    RuleState &s = ruleState();
    std::lock_guard<std::mutex> guard(s.lock);
    LoadCleanRulesFile();
    for (const ServiceCleanRule &r : s.table) {
        if (r.id == id) {
            rule = r;
            return true;
        }
    }
    return false;
}

bool FindCleanAppFolder(const std::string &appId, std::string &folder)
{
    RuleState &s = ruleState();
    std::lock_guard<std::mutex> guard(s.lock);
    LoadCleanRulesFile();
    const auto it = s.apps.find(appId);
    if (it == s.apps.end()) {
        return false;
    }
    folder = it->second;
    return true;
}

// Only clears the state; the next lookup does the reading, from the folder set here.
void ResetCleanRules(const std::string &ruleFolder)
{
    RuleState &s = ruleState();
    std::lock_guard<std::mutex> guard(s.lock);
    s.loaded = false;
    s.ruleFolder = ruleFolder;
    s.table.clear();
    s.apps.clear();
}
