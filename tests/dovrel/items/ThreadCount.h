#pragma once
// The number of threads of this process, by plain system calls, so that it
// can also be read while the process exits; -1 when it cannot be read.
#include <dirent.h>

namespace itemstest {

inline int threadCount()
{
    DIR *dir = ::opendir("/proc/self/task");
    if (!dir) {
        return -1;
    }
    int count = 0;
    while (const dirent *entry = ::readdir(dir)) {
        count += entry->d_name[0] != '.';
    }
    ::closedir(dir);
    return count;
}

} // namespace itemstest
