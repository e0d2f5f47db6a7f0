#pragma once
// RSA signature verification over SHA-256 with public keys kept in the
// PUBLICKEYBLOB form (the form the publisher's key is built into the programs
// in): an 8-byte blob header (type 6, version 2, an RSA algorithm id), a
// 12-byte RSA header ("RSA1", the bit length, the public exponent), then the
// modulus, least significant byte first. All little-endian.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

class Crypto {
public:
    // One imported public key; empty until importPublicKeyBlob fills it.
    class PublicKey {
    public:
        PublicKey();
        ~PublicKey();
        PublicKey(PublicKey &&) noexcept;
        PublicKey &operator=(PublicKey &&) noexcept;
        PublicKey(const PublicKey &) = delete;
        PublicKey &operator=(const PublicKey &) = delete;
        bool empty() const;

    private:
        friend class Crypto;
        struct Impl;
        std::unique_ptr<Impl> impl_;
    };

    // Checks the blob's headers and length (exactly 20 bytes plus the modulus)
    // and makes a key of it. False for a malformed blob.
    static bool importPublicKeyBlob(const std::uint8_t *blob, std::size_t length, PublicKey &out);

    // True when `signature` (big-endian, the standard PKCS #1 v1.5 form) is
    // the key's RSA signature of the SHA-256 digest of `data`.
    static bool verifyRsaSha256(const PublicKey &key, const void *data, std::size_t length,
                                const std::uint8_t *signature, std::size_t signatureLength);
};

} // namespace platform
