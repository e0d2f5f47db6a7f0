/* Linked into every program of the instrumented build by scripts/sanitize.
 *
 * With GCC, the undefined-behaviour checks live in a library of their own
 * beside the address checks, and when both are linked that library ignores
 * the log_path of UBSAN_OPTIONS: its reports go to the standard error, which
 * the tests hand to a child program throw away. This gives it the path
 * before main(), so that its reports land in files as the address reports do.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdlib.h>
#include <string.h>

__attribute__((constructor)) static void dvUbsanReportPath(void)
{
    const char *options = getenv("UBSAN_OPTIONS");
    const char *found = options ? strstr(options, "log_path=") : NULL;
    if (!found || (found != options && found[-1] != ':')) {
        return;
    }
    char path[4096];
    const char *start = found + strlen("log_path=");
    size_t length = strcspn(start, ":");
    if (length == 0 || length >= sizeof path) {
        return;
    }
    memcpy(path, start, length);
    path[length] = '\0';
    void *library = dlopen("libubsan.so.1", RTLD_LAZY | RTLD_NOLOAD);
    if (!library) {
        return;
    }
    void (*setReportPath)(const char *) = (void (*)(const char *))dlsym(library, "__sanitizer_set_report_path");
    if (setReportPath) {
        setReportPath(path); /* copied by the library */
    }
    dlclose(library);
}
