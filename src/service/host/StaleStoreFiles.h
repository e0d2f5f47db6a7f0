#pragma once
// Store files the service writes (the machine registry hives and the
// firewall store) are replaced through a temporary file beside them,
// "<store>.tmp.XXXXXX", under the store's lock. A process killed in the
// middle of a write leaves that file behind, a whole store each. Every such
// file is noted in the journal beside the machine hives the moment it exists
// (noteStoreTempsIn), and the service's start removes only the files that
// journal notes, still that very file (kind, device, inode and birth time):
// a file of such a name put there by hand, restored from a backup or made by
// any other program stays, and the log says why.
#include <string>
#include <vector>

// The stores whose leftovers the service removes: HKLM, HKCR and HKU hive
// files and the firewall store.
std::vector<std::string> ServiceStoreFiles();

// From now on this process notes the temporary files of its store writes in
// the journal beside the machine hives (Registry::machineStoresJournalPath).
// For the service and its verbs that change the stores; before any write.
void NoteServiceStoreTemps();

// Removes the leftover temporary files of `store` while holding the store's
// lock (StoreLock.h), so no write in progress loses its file: only regular
// files named "<store name>.tmp." and six more characters that the journal
// notes as a store write's, still that file. Returns how many were removed;
// each removal and each such name left alone is logged with why. False in
// `locked` when the lock could not be had (nothing was looked at).
int RemoveStaleStoreTemps(const std::string &store, bool *locked = nullptr);

// The same for every store of ServiceStoreFiles(), all their locks held
// together; the journal is then written afresh with what may still be left.
// Called at service start.
int RemoveStaleStoreTemps();
