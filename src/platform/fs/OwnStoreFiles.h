#pragma once
// Whether the stores of this process (the firewall rules, the machine's
// registry hives) keep to files of their own. The service running as root
// turns this on: a store then never renames, truncates or replaces a file
// that is not its own, that is one that is no regular file of this
// process's user with a single name, or whose text does not read as that
// store. It refuses the change (and the read) with kInvalidData, says why
// through refuseForeignStoreFile and leaves the file as it is. Off, a
// damaged store is set aside (SetAside.h) and an empty one used.
#include "platform/Error.h"

#include <cstddef>
#include <string>

namespace platform {

void setStoresKeepToOwnFiles(bool on);
bool storesKeepToOwnFiles();

// Whether the stores of this process only read (the console verbs that
// report): a change is refused with kAccessDenied, a damaged store is left
// as it is and refused like a file that is not the store's, and no file
// (lock file, folder) is created.
void setStoresOnlyRead(bool on);
bool storesOnlyRead();

// Notes the temporary file of each store write of this process in the
// copies journal at `journal` (HiddenCopy.h; "" notes nothing, the default)
// the moment it exists, with its identity: what a write cut off leaves is a
// file the next start of the service can tell as a store's own, and it
// removes nothing else. The service and its verbs that change the machine's
// stores note theirs in the journal beside the machine hives
// (Registry::machineStoresJournalPath). The journal is written afresh now
// and then, so that it holds only what may still be left.
void noteStoreTempsIn(const std::string &journal);

// Writes a store's whole text to `file` through the one writer
// (writeFileAtomic), its temporary file noted as noteStoreTempsIn says.
Error writeStoreFile(const std::string &file, const std::string &text);

// Reads the store file at `file` into `text` (at most `maxBytes`): from the
// very file that was examined, one a store of this process may replace (a
// regular file of this process's user with one name). A file replaced between the open and the
// look (a writer's rename over the name) is opened again, a few times at
// most (then kBusy). kFileNotFound when nothing is there; kInvalidData with
// `foreign` set for a file that is not the store's; else what the read gives.
Error readOwnStoreFile(const std::string &file, std::string &text, std::size_t maxBytes, std::string &foreign);

// "it belongs to uid N" when the entry at `path` (a link not followed)
// belongs to another user than this process's, else "": why a store's file
// or folder that could not even be opened (another user's private one) is
// not this program's.
std::string ownedByAnotherUser(const std::string &path);

// Where the notice about a store file that was left alone goes: the sink
// (the service's log, which bounds how often one notice is written) when
// there is one, else standard error.
using StoreRefusalSink = void (*)(const std::string &notice);
void setStoreRefusalSink(StoreRefusalSink sink);

// Writes the notice to the sink (or standard error), keeps it as the
// calling thread's last refusal and returns kInvalidData.
Error refuseForeignStoreFile(const std::string &notice);

// A change refused for another reason than a foreign file (a store whose
// lock another writer held too long): writes the notice to standard error,
// keeps it as the calling thread's last refusal with `code` and returns
// `code`.
Error refuseStoreChange(Error code, const std::string &notice);

// The notice of the calling thread's last refusal, and forgets it; "" when
// there was none since the last call. `code` (when given) receives its error.
std::string takeStoreRefusal(Error *code = nullptr);

} // namespace platform
