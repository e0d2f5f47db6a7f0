#include "platform/process/WorkingSet.h"

#include <link.h>
#include <sys/auxv.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

// True while another process traces this one (a debugger or a tracer).
bool beingTraced()
{
    FILE *status = std::fopen("/proc/self/status", "re");
    if (!status) {
        return true; // cannot tell: stay on the safe side
    }
    char line[256];
    long tracer = 0;
    while (std::fgets(line, sizeof line, status)) {
        if (std::strncmp(line, "TracerPid:", 10) == 0) {
            tracer = std::strtol(line + 10, nullptr, 10);
            break;
        }
    }
    std::fclose(status);
    return tracer != 0;
}

struct Walk {
    std::uintptr_t pageSize = 4096;
    std::uintptr_t vdso = 0;
    WorkingSetTrim result;
};

// Runs with the loader's lock held, so no library is loaded or unloaded (and
// no segment made read-only after its relocation) while the segments are read.
int trimObject(struct dl_phdr_info *info, std::size_t, void *data)
{
    auto *walk = static_cast<Walk *>(data);
    if (walk->vdso != 0 && info->dlpi_addr == walk->vdso) {
        return 0; // the kernel's own page, not a file
    }
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr) &ph = info->dlpi_phdr[i];
        if (ph.p_type != PT_LOAD || (ph.p_flags & PF_W) != 0 || ph.p_filesz == 0) {
            continue;
        }
        // Whole pages inside the segment only: a page shared with a
        // writable neighbour keeps its contents.
        const std::uintptr_t start = info->dlpi_addr + ph.p_vaddr;
        const std::uintptr_t end = start + ph.p_filesz;
        const std::uintptr_t first = (start + walk->pageSize - 1) & ~(walk->pageSize - 1);
        const std::uintptr_t last = end & ~(walk->pageSize - 1);
        if (last <= first) {
            continue;
        }
        if (::madvise(reinterpret_cast<void *>(first), last - first, MADV_DONTNEED) == 0) {
            ++walk->result.segments;
            walk->result.bytes += last - first;
        }
    }
    return 0;
}

} // namespace

WorkingSetTrim trimReadOnlyImagePages()
{
    Walk walk;
    if (beingTraced()) {
        walk.result.reason = "a debugger or tracer is attached";
        return walk.result;
    }
    const long page = ::sysconf(_SC_PAGESIZE);
    walk.pageSize = page > 0 ? static_cast<std::uintptr_t>(page) : 4096;
    walk.vdso = static_cast<std::uintptr_t>(::getauxval(AT_SYSINFO_EHDR));
    ::dl_iterate_phdr(&trimObject, &walk);
    walk.result.done = true;
    return walk.result;
}

} // namespace platform
