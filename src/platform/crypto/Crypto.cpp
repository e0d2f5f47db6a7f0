/*
 * Imports an RSA public key from a CryptoAPI key blob and checks SHA-256 signatures with it
 * through OpenSSL. importPublicKeyBlob checks the fixed header, builds the key from modulus and
 * exponent and stores it in a PublicKey, which verifyRsaSha256 then uses. An empty PublicKey
 * verifies nothing.
 */
#include "platform/crypto/Crypto.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

#include <vector>

namespace platform {

namespace {

constexpr std::uint8_t kPublicKeyBlob = 0x06;
constexpr std::uint8_t kBlobVersion = 0x02;
constexpr std::uint32_t kAlgRsaSign = 0x00002400;
constexpr std::uint32_t kAlgRsaKeyExchange = 0x0000a400;
constexpr std::uint32_t kMagicRsa1 = 0x31415352; // "RSA1"
// Type and version at 0 and 1, then four-byte fields: algorithm at 4, magic at 8, bit length at
// 12, exponent at 16. The modulus follows.
constexpr std::size_t kHeaderBytes = 20;
// CryptoAPI's own range of RSA key lengths.
constexpr std::uint32_t kMinBits = 384;
constexpr std::uint32_t kMaxBits = 16384;

// Each byte is widened before its shift, so a high top byte never shifts into an int's sign bit,
// and the host's byte order does not matter.
std::uint32_t readLe32(const std::uint8_t *p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

struct BnFree {
    void operator()(BIGNUM *b) const { BN_free(b); }
};
struct BldFree {
    void operator()(OSSL_PARAM_BLD *b) const { OSSL_PARAM_BLD_free(b); }
};
struct ParamFree {
    void operator()(OSSL_PARAM *p) const { OSSL_PARAM_free(p); }
};
struct CtxFree {
    void operator()(EVP_PKEY_CTX *c) const { EVP_PKEY_CTX_free(c); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX *c) const { EVP_MD_CTX_free(c); }
};

} // namespace

// Owns the key and frees it; EVP_PKEY_free accepts null.
struct Crypto::PublicKey::Impl {
    EVP_PKEY *key = nullptr;
    ~Impl() { EVP_PKEY_free(key); }
};

Crypto::PublicKey::PublicKey() = default;
Crypto::PublicKey::~PublicKey() = default;
Crypto::PublicKey::PublicKey(PublicKey &&) noexcept = default;
Crypto::PublicKey &Crypto::PublicKey::operator=(PublicKey &&) noexcept = default;

bool Crypto::PublicKey::empty() const
{
    return !impl_ || !impl_->key;
}

bool Crypto::importPublicKeyBlob(const std::uint8_t *blob, std::size_t length, PublicKey &out)
{
    // Cleared first, so a failed import leaves an empty key and not the previous one.
    out.impl_.reset();
    if (!blob || length < kHeaderBytes)
        return false;
    const std::uint32_t alg = readLe32(blob + 4);
    if (blob[0] != kPublicKeyBlob || blob[1] != kBlobVersion || (alg != kAlgRsaSign && alg != kAlgRsaKeyExchange))
        return false;
    const std::uint32_t bits = readLe32(blob + 12);
    const std::uint32_t exponent = readLe32(blob + 16);
    // The length must match exactly: 2048 bits need 20 + 256 = 276 bytes.
    if (readLe32(blob + 8) != kMagicRsa1 || bits < kMinBits || bits > kMaxBits || bits % 8 != 0 || exponent < 3 ||
        exponent % 2 == 0 || length != kHeaderBytes + bits / 8)
        return false;

    std::unique_ptr<BIGNUM, BnFree> n(BN_lebin2bn(blob + kHeaderBytes, int(bits / 8), nullptr));
    std::unique_ptr<BIGNUM, BnFree> e(BN_new());
    // The modulus must really have the stated length, so its top bit has to be set.
    if (!n || !e || !BN_set_word(e.get(), exponent) || BN_num_bits(n.get()) != int(bits))
        return false;
    std::unique_ptr<OSSL_PARAM_BLD, BldFree> bld(OSSL_PARAM_BLD_new());
    if (!bld || !OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_N, n.get()) ||
        !OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_E, e.get()))
        return false;
    // The builder refers to n and e until this call, so both must still be alive here.
    std::unique_ptr<OSSL_PARAM, ParamFree> params(OSSL_PARAM_BLD_to_param(bld.get()));
    std::unique_ptr<EVP_PKEY_CTX, CtxFree> ctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
    EVP_PKEY *key = nullptr;
    if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1 ||
        EVP_PKEY_fromdata(ctx.get(), &key, EVP_PKEY_PUBLIC_KEY, params.get()) != 1 || !key)
        return false;
    out.impl_ = std::make_unique<PublicKey::Impl>();
    // From here Impl owns the key; no other pointer may free it.
    out.impl_->key = key;
    return true;
}

bool Crypto::verifyRsaSha256(const PublicKey &key, const void *data, std::size_t length,
                             const std::uint8_t *signature, std::size_t signatureLength)
{
    // Also guards the use of impl_ below, which is null in an empty key.
    if (key.empty() || !signature || signatureLength == 0)
        return false;
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> md(EVP_MD_CTX_new());
    if (!md || EVP_DigestVerifyInit(md.get(), nullptr, EVP_sha256(), nullptr, key.impl_->key) != 1)
        return false;
    // Only 1 means a match; 0 and negative results both become false.
    return EVP_DigestVerify(md.get(), signature, signatureLength, static_cast<const unsigned char *>(data),
                            length) == 1;
}

} // namespace platform
