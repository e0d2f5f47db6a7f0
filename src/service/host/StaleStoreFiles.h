#pragma once
// Store files the service writes (the machine registry hives and the
// firewall store) are replaced through a temporary file beside them,
// "<store>.tmp.XXXXXX", under the store's lock. A process killed in the
// middle of a write leaves that file behind, a whole store each; the service
// removes them when it starts.
#include <string>
#include <vector>

// The stores whose leftovers the service removes: HKLM, HKCR and HKU hive
// files and the firewall store.
std::vector<std::string> ServiceStoreFiles();

// Removes the leftover temporary files of `store` while holding the store's
// lock (StoreLock.h), so no write in progress loses its file. Only regular
// files named exactly "<store name>.tmp." and six more characters go. Returns
// how many were removed; each is logged.
int RemoveStaleStoreTemps(const std::string &store);

// The same for every store of ServiceStoreFiles(). Called at service start.
int RemoveStaleStoreTemps();
