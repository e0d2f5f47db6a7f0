// An audit file as the service reads it when it starts: the records of
// changes without a result found, whether a later record changes the same
// thing, and for each what the stores (redirected into the private world of
// this process) hold of it.
#include "FuzzSupport.h"

#include "service/host/UnfinishedChanges.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    dvfuzz::privateRoot();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    const std::vector<std::pair<std::string, std::string>> days = {{"20250101", text}};
    for (const UnfinishedChange &change : FindUnfinishedChanges(days)) {
        if (!ChangedAgainLater(days, change)) {
            UnfinishedChangeOutcome(change.head);
        }
    }
    return 0;
}
