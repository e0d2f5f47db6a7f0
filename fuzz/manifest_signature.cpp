// The manifest signature check: a signature over manifest bytes against the
// built-in keys, and against a key blob of the input's own (the import of a
// PUBLICKEYBLOB is a reader too). Input: a 16-bit length and the key blob, a
// 16-bit length and the signature, then the manifest.
#include "FuzzSupport.h"

#include "shared/update/ManifestSignature.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace update_engine;
    const std::string blob = dvfuzz::takeChunk(data, size);
    const std::string signature = dvfuzz::takeChunk(data, size);
    const std::string manifest(reinterpret_cast<const char *>(data), size);
    std::string error;
    verifyManifestSignature(manifest, signature, error);
    const ManifestKeyTable keys = {
        {"fuzz", reinterpret_cast<const std::uint8_t *>(blob.data()), blob.size()},
    };
    verifyManifestSignatureWith(keys, manifest, signature, error);
    return 0;
}
