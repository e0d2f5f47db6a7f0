#pragma once
// The policy definitions as files hold them: one ADMX file's policies and the
// ADML string table beside it ("<folder>/<language>/<name>.adml"). Both files
// come from the definitions folder, which others may fill: any bytes give a
// status code, never a crash or a hang, and each file is read in time linear
// in its size (Xml caps it at 16 MiB). Status codes as in HResult.h.
#include "Universal/Policy.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace universal {

// A language folder name: letters, digits, "-" and "_" only (at most 84), so
// that an ADML path always stays inside the definitions folder.
bool validPolicyLanguage(const std::string &language);

// The ADML string table of `admxPath` in `language`: id -> text, the later
// text of a repeated id. kEInvalidArg for a language that is no folder name,
// the file's own status when it is missing or no document.
long readPolicyStrings(const std::string &admxPath, const std::string &language,
                       std::map<std::string, std::string> &table);

// One ADMX file: the target's prefix and its policies in document order,
// display names and explanations resolved against the ADML table of
// `language`, or of `fallbackLanguage` when `language` is empty or has none.
// Elements other than "policy" (any case) are skipped; one policy without
// class, displayName, explainText, key or name fails the whole file
// (kEFail). `list` is empty after a failure.
long readPolicyDefinitions(const std::string &admxPath, const std::string &language,
                           const std::string &fallbackLanguage, std::string &prefix,
                           std::vector<std::pair<std::string, Policy>> &list);

// A text resolved against an ADML string table: "$(string.Id)" becomes the
// table's text for Id when the table has it; any other text stays as it is.
std::string resolvePolicyString(const std::string &text, const std::map<std::string, std::string> &table);

} // namespace universal
