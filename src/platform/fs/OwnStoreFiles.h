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

// "" when nothing is at `file` or it is a regular file of this process's
// user with one name; else why it is not a file a store of this process may
// replace.
std::string foreignStoreFileReason(const std::string &file);

// Where the notice about a store file that was left alone goes: the sink
// (the service's log, which bounds how often one notice is written) when
// there is one, else standard error.
using StoreRefusalSink = void (*)(const std::string &notice);
void setStoreRefusalSink(StoreRefusalSink sink);

// Writes the notice to the sink (or standard error), keeps it as the
// calling thread's last refusal and returns kInvalidData.
Error refuseForeignStoreFile(const std::string &notice);

// The notice of the calling thread's last refusal, and forgets it; "" when
// there was none since the last call.
std::string takeStoreRefusal();

} // namespace platform
