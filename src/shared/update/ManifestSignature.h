#pragma once
// Proof that a manifest comes from the publisher: an RSA signature over the
// SHA-256 of the manifest bytes, checked against the public keys built into
// the programs. The check runs on every path that reads a manifest; nothing
// skips it and nothing adds a key at run time.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace update_engine {

// One key slot: a public key in the PUBLICKEYBLOB form (platform/crypto),
// or an empty slot (length 0), which is skipped.
struct ManifestKeySlot {
    const char *name;
    const std::uint8_t *blob;
    std::size_t length;
};
using ManifestKeyTable = std::vector<ManifestKeySlot>;

// The built-in table: "current" (the publisher's 3072-bit key), then "next"
// (empty until a key change is prepared).
const ManifestKeyTable &builtInManifestKeys();

// True when one built-in key verifies `signature` over `manifest`. The
// signature is tried as stored (big-endian) and then byte-reversed (the
// little-endian order some signing tools write). Errors: "更新清单或签名为空",
// "签名校验失败（已尝试所有内置公钥）".
bool verifyManifestSignature(const std::string &manifest, const std::string &signature, std::string &error);

// The same check against another table (the built-in one in every program;
// tests pass keys they made). A slot whose blob does not import is skipped.
bool verifyManifestSignatureWith(const ManifestKeyTable &keys, const std::string &manifest,
                                 const std::string &signature, std::string &error);

} // namespace update_engine
