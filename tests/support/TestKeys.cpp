/*
 * Makes RSA key pairs with OpenSSL and hands out their public blob, their signatures and the
 * private key as text. The constructor throws when generation fails, so the other methods can rely
 * on a key being there until Impl frees it.
 */
#include "support/TestKeys.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <stdexcept>

namespace dvtest {

struct TestKey::Impl {
    EVP_PKEY *key = nullptr;
    int bits = 0;
    ~Impl() { EVP_PKEY_free(key); }
};

TestKey::TestKey(int bits)
    : impl_(std::make_unique<Impl>())
{
    impl_->bits = bits;
    impl_->key = EVP_RSA_gen(static_cast<unsigned>(bits));
    if (!impl_->key)
        throw std::runtime_error("RSA key generation failed");
}

// Defined here, where Impl is complete, as unique_ptr needs that to delete it.
TestKey::~TestKey() = default;

std::vector<std::uint8_t> TestKey::publicBlob() const
{
    BIGNUM *n = nullptr;
    BIGNUM *e = nullptr;
    // With null pointers given, OpenSSL allocates both numbers, so they are freed below.
    EVP_PKEY_get_bn_param(impl_->key, OSSL_PKEY_PARAM_RSA_N, &n);
    EVP_PKEY_get_bn_param(impl_->key, OSSL_PKEY_PARAM_RSA_E, &e);
    const unsigned bits = static_cast<unsigned>(impl_->bits);
    const unsigned long exponent = BN_get_word(e);
    auto le32 = [](std::vector<std::uint8_t> &out, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    std::vector<std::uint8_t> blob{0x06, 0x02, 0x00, 0x00};
    le32(blob, 0x00002400); // CALG_RSA_SIGN
    le32(blob, 0x31415352); // "RSA1"
    le32(blob, bits);
    le32(blob, static_cast<std::uint32_t>(exponent));
    std::vector<std::uint8_t> modulus(bits / 8);
    // Pads with zeros at the high end to the fixed length. With 3072 bits the modulus takes 384
    // bytes and the blob 20 + 384 = 404.
    BN_bn2lebinpad(n, modulus.data(), static_cast<int>(modulus.size()));
    blob.insert(blob.end(), modulus.begin(), modulus.end());
    BN_free(n);
    BN_free(e);
    return blob;
}

std::string TestKey::sign(const std::string &data) const
{
    EVP_MD_CTX *md = EVP_MD_CTX_new();
    size_t length = 0;
    std::string sig;
    // The call without a buffer asks for the largest signature size, the second writes the
    // signature and reports its true length. When setup or the size query fails, the result is an
    // empty string.
    if (EVP_DigestSignInit(md, nullptr, EVP_sha256(), nullptr, impl_->key) == 1 &&
        EVP_DigestSign(md, nullptr, &length, reinterpret_cast<const unsigned char *>(data.data()), data.size()) == 1) {
        sig.resize(length);
        EVP_DigestSign(md, reinterpret_cast<unsigned char *>(&sig[0]), &length,
                       reinterpret_cast<const unsigned char *>(data.data()), data.size());
        sig.resize(length);
    }
    EVP_MD_CTX_free(md);
    return sig;
}

std::string TestKey::signReversed(const std::string &data) const
{
    const std::string sig = sign(data);
    return std::string(sig.rbegin(), sig.rend());
}

std::string TestKey::privatePem() const
{
    BIO *bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(bio, impl_->key, nullptr, nullptr, 0, nullptr, nullptr);
    char *data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    // `data` points into the BIO's own memory, so the text is copied before BIO_free.
    std::string pem(data, static_cast<std::size_t>(length));
    BIO_free(bio);
    return pem;
}

} // namespace dvtest
