/*
 * Keeps one OpenSSL digest context across start, update and finish, so a single object can hash
 * many inputs in turn. Each input needs its own start first; on an object never started, update
 * and finish fail for lack of a context.
 */
#include "shared/update/package/Sha256Stream.h"

#include <openssl/evp.h>

namespace update_engine {

struct Sha256Stream::Context {
    EVP_MD_CTX *md = nullptr;
    ~Context() { EVP_MD_CTX_free(md); }
};

Sha256Stream::Sha256Stream() : ctx_(new Context) {}

// Defined here because unique_ptr can only delete Context where its full definition is known.
Sha256Stream::~Sha256Stream() = default;

bool Sha256Stream::start(std::string &error)
{
    const EVP_MD *md = EVP_sha256();
    if (!md) {
        error = "哈希算法初始化失败";
        return false;
    }
    // Allocated once; later starts reuse the context, and the init call below resets it.
    if (!ctx_->md)
        ctx_->md = EVP_MD_CTX_new();
    if (!ctx_->md || EVP_DigestInit_ex(ctx_->md, md, nullptr) != 1) {
        error = "创建哈希对象失败";
        return false;
    }
    return true;
}

bool Sha256Stream::update(const void *data, std::size_t length, std::string &error)
{
    if (!ctx_->md || EVP_DigestUpdate(ctx_->md, data, length) != 1) {
        error = "计算哈希失败";
        return false;
    }
    return true;
}

bool Sha256Stream::finish(Sha256Digest &out, std::string &error)
{
    unsigned int size = 0;
    if (!ctx_->md || EVP_DigestFinal_ex(ctx_->md, out.data(), &size) != 1 || size != out.size()) {
        error = "计算哈希失败";
        return false;
    }
    return true;
}

} // namespace update_engine
