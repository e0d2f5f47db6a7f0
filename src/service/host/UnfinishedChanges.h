#pragma once
// Every change in the audit gets its result. A change's record ("… 开始") is
// written before the change and its result ("… ok", "… 失败：…") after it; a
// service that ends between the two (killed, or ended by its stop's bound
// between the record and the store's rename) or whose result the audit could
// not take leaves a record without its result. When the service starts, it
// reads the audit of the day before and of the day (their current and last
// rotated parts), finds each record that has no result, and writes the
// result after all, saying what became of the change: whether the store
// holds it now (the firewall rules, the registry values) or that it is not
// known (a change of another kind). Such a line reads
// "<uid=… pid=… op=… target> 补记：<YYYYMMDD HH:MM:SS.mmm> t<thread> 开始的更改未记录结果；<what the store holds>",
// naming the record it completes, so that the next start counts that record
// as finished.
#include <string>
#include <vector>

// One record without its result, as found in the audit.
struct UnfinishedChange {
    std::string day;    // "YYYYMMDD" of the file it was found in
    std::string time;   // "HH:MM:SS.mmm"
    std::string thread; // the writer's thread id, digits
    std::string head;   // "uid=… pid=… op=… target"
};

// The records without a result in the audit files' texts `dayTexts` (each
// with its file's day "YYYYMMDD", oldest first; each line
// "HH:MM:SS.mmm [LEVEL] [tN] message"), leaving out those a later line says
// the result of ("补记：" naming them).
std::vector<UnfinishedChange> FindUnfinishedChanges(const std::vector<std::pair<std::string, std::string>> &dayTexts);

// What the stores hold of the change now, as the result line says it: that
// it was made only when the store holds what it asked for (the rule with its
// fields, the value with its data), that it was not when the store lacks the
// rule or value, and that it is not known otherwise.
std::string UnfinishedChangeOutcome(const std::string &head);

// True when a later record in the audit (after the change's own) changes the
// same rule or registry key: what the store holds then tells nothing of it.
bool ChangedAgainLater(const std::vector<std::pair<std::string, std::string>> &dayTexts, const UnfinishedChange &change);

// Finds the records without a result in the audit and writes their results.
// Returns how many were written. Called when the service starts, before it
// serves anyone.
int RecordUnfinishedChanges();
