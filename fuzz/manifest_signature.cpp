// The manifest signature check: a signature over manifest bytes against the
// built-in keys, and against a key blob of the input's own (the import of a
// PUBLICKEYBLOB is a reader too). Input: a 16-bit length and the key blob, a
// 16-bit length and the signature, then the manifest. What it promises,
// judged by OpenSSL's own verify of the SHA-256 digest: the check against the
// input's key says yes exactly when a well-formed blob's key (type 6, version
// 2, an RSA algorithm, "RSA1", 384 to 16384 bits in whole bytes of which the
// top one is set, an odd exponent of at least 3, nothing past the modulus)
// verifies the signature as stored or byte-reversed.
#include "FuzzSupport.h"

#include "shared/update/ManifestSignature.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>
#include <openssl/sha.h>

#include <memory>

namespace manifest_signature_target {

namespace {

std::uint32_t le32(const std::string &bytes, std::size_t at)
{
    return std::uint32_t(std::uint8_t(bytes[at])) | std::uint32_t(std::uint8_t(bytes[at + 1])) << 8 |
           std::uint32_t(std::uint8_t(bytes[at + 2])) << 16 | std::uint32_t(std::uint8_t(bytes[at + 3])) << 24;
}

// The key of a well-formed blob, made by OpenSSL from its modulus and exponent; null for any other blob.
EVP_PKEY *opensslKey(const std::string &blob)
{
    if (blob.size() < 20 || blob[0] != 6 || blob[1] != 2 || (le32(blob, 4) != 0x2400 && le32(blob, 4) != 0xa400) ||
        le32(blob, 8) != 0x31415352) {
        return nullptr;
    }
    const std::uint32_t bits = le32(blob, 12), exponent = le32(blob, 16);
    if (bits < 384 || bits > 16384 || bits % 8 != 0 || exponent < 3 || exponent % 2 == 0 ||
        blob.size() != 20 + bits / 8 || (std::uint8_t(blob.back()) & 0x80) == 0) {
        return nullptr;
    }
    std::string bigEndian(blob.rbegin(), blob.rend() - 20);
    BIGNUM *n = BN_bin2bn(reinterpret_cast<const unsigned char *>(bigEndian.data()), int(bigEndian.size()), nullptr);
    BIGNUM *e = BN_new();
    BN_set_word(e, exponent);
    OSSL_PARAM_BLD *build = OSSL_PARAM_BLD_new();
    OSSL_PARAM_BLD_push_BN(build, OSSL_PKEY_PARAM_RSA_N, n);
    OSSL_PARAM_BLD_push_BN(build, OSSL_PKEY_PARAM_RSA_E, e);
    OSSL_PARAM *params = OSSL_PARAM_BLD_to_param(build);
    EVP_PKEY_CTX *ctx = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr);
    EVP_PKEY *key = nullptr;
    if (EVP_PKEY_fromdata_init(ctx) != 1 || EVP_PKEY_fromdata(ctx, &key, EVP_PKEY_PUBLIC_KEY, params) != 1) {
        key = nullptr;
    }
    EVP_PKEY_CTX_free(ctx);
    OSSL_PARAM_free(params);
    OSSL_PARAM_BLD_free(build);
    BN_free(e);
    BN_free(n);
    return key;
}

// OpenSSL's verdict on the signature over the manifest's SHA-256 digest.
bool opensslVerifies(EVP_PKEY *key, const unsigned char *digest, const std::string &signature)
{
    EVP_PKEY_CTX *ctx = EVP_PKEY_CTX_new(key, nullptr);
    const bool ok = ctx && EVP_PKEY_verify_init(ctx) == 1 && EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) == 1 &&
                    EVP_PKEY_CTX_set_signature_md(ctx, EVP_sha256()) == 1 &&
                    EVP_PKEY_verify(ctx, reinterpret_cast<const unsigned char *>(signature.data()), signature.size(),
                                    digest, SHA256_DIGEST_LENGTH) == 1;
    EVP_PKEY_CTX_free(ctx);
    return ok;
}

bool opensslJudges(const std::string &blob, const std::string &manifest, const std::string &signature)
{
    EVP_PKEY *key = manifest.empty() || signature.empty() ? nullptr : opensslKey(blob);
    if (!key) {
        return false;
    }
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char *>(manifest.data()), manifest.size(), digest);
    const bool ok = opensslVerifies(key, digest, signature) ||
                    opensslVerifies(key, digest, std::string(signature.rbegin(), signature.rend()));
    EVP_PKEY_free(key);
    return ok;
}

} // namespace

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
    if (verifyManifestSignatureWith(keys, manifest, signature, error) != opensslJudges(blob, manifest, signature)) {
        dvfuzz::broken("manifest_signature", "the signature check and OpenSSL's verify disagree");
    }
    return 0;
}

} // namespace manifest_signature_target
