#pragma once
// Folders and files that keep their entries even from the superuser, for the
// tests of what a delete or a rename says when it cannot be done: the
// immutable flag, a read-only mount in a namespace of a child run's own, and
// a small file system that fills up.
#include "support/ChildProcess.h"

#include <cstddef>
#include <string>

namespace dvtest {

// Sets or clears the immutable flag of a file or folder (links not followed);
// false where the filesystem or the user cannot.
bool setImmutable(const std::string &path, bool on);

// Runs this test program again with only `gtestFilter`, in a private mount
// namespace where `folder` is mounted read-only over itself, with `envName`
// set to `envValue` so that the run knows it is the child. `skipped` is set
// (and the result is not to be judged) where no mount namespace can be made.
ChildResult runWithFolderReadOnly(const std::string &folder, const std::string &gtestFilter,
                                  const std::string &envName, const std::string &envValue, bool &skipped);

// The same with a file system of only `bytes` (a tmpfs) mounted over `folder`
// instead: a folder that fills up. What `folder` held is out of sight there.
ChildResult runWithFolderFull(const std::string &folder, std::size_t bytes, const std::string &gtestFilter,
                              const std::string &envName, const std::string &envValue, bool &skipped);

} // namespace dvtest
