#pragma once
// RSA key pairs made at test time, for signing manifests the way the
// publisher does: the public half as a PUBLICKEYBLOB (the form the programs
// build in) and signatures of SHA-256 in either byte order.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace dvtest {

class TestKey {
public:
    // A fresh key pair of `bits` bits (public exponent 65537).
    explicit TestKey(int bits = 3072);
    ~TestKey();
    TestKey(const TestKey &) = delete;
    TestKey &operator=(const TestKey &) = delete;

    // 8-byte blob header, 12-byte RSA header, modulus least significant byte first.
    std::vector<std::uint8_t> publicBlob() const;
    // PKCS #1 v1.5 signature of SHA-256(data), big-endian (the standard order).
    std::string sign(const std::string &data) const;
    // The same signature with its bytes reversed (little-endian).
    std::string signReversed(const std::string &data) const;
    // The private key as PEM text (for scripts/sign-manifest).
    std::string privatePem() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace dvtest
