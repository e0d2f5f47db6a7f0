/*
 * Computes SHA-256 through OpenSSL's EVP calls, in one go over a buffer or in a read loop over a
 * file. Both ways get their context from startHash, and its unique_ptr frees it on every return.
 * The result is written only by the final step, so an earlier failure leaves out as it was.
 */
#include "shared/update/package/Sha256.h"

#include "platform/fs/AtomicFile.h"
#include "shared/update/EngineText.h"
#include "platform/fs/UniqueFd.h"

#include <openssl/evp.h>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace update_engine {

namespace {

constexpr std::size_t kHashPiece = 1024 * 1024;

struct MdCtxFree {
    void operator()(EVP_MD_CTX *ctx) const { EVP_MD_CTX_free(ctx); }
};
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;

// Makes a context ready to hash; gives the error text of the step that failed.
bool startHash(MdCtx &ctx, std::string &error)
{
    const EVP_MD *md = EVP_sha256();
    if (!md) {
        error = "哈希算法初始化失败";
        return false;
    }
    ctx.reset(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestInit_ex(ctx.get(), md, nullptr) != 1) {
        error = "创建哈希对象失败";
        return false;
    }
    return true;
}


} // namespace

bool sha256Bytes(const void *data, std::size_t length, Sha256Digest &out, std::string &error)
{
    MdCtx ctx;
    if (!startHash(ctx, error))
        return false;
    unsigned int size = 0;
    if (EVP_DigestUpdate(ctx.get(), data, length) != 1 || EVP_DigestFinal_ex(ctx.get(), out.data(), &size) != 1 ||
        size != out.size()) {
        error = "计算哈希失败";
        return false;
    }
    return true;
}

bool sha256File(const std::string &path, Sha256Digest &out, const HashProgress &progress, std::string &error)
{
    int fd = -1;
    platform::openRegularFile(path, fd);
    platform::UniqueFd file(fd);
    if (file.get() < 0) {
        error = "打开文件失败：" + path;
        return false;
    }
    ::posix_fadvise(file.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    struct stat st {};
    // A failed fstat only makes the callback's total 0; the loop reads to the end of the file
    // whatever the total says.
    const std::uint64_t total = ::fstat(file.get(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;

    MdCtx ctx;
    if (!startHash(ctx, error))
        return false;
    std::vector<unsigned char> buffer(kHashPiece);
    std::uint64_t done = 0;
    for (;;) {
        const ssize_t got = ::read(file.get(), buffer.data(), buffer.size());
        // A signal may interrupt read before it delivers data; that is no failure, so the same
        // read is tried again.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            error = "读取文件失败";
            return false;
        }
        // An empty file arrives here at once: progress is never called and the digest is that of
        // zero bytes.
        if (got == 0)
            break;
        if (EVP_DigestUpdate(ctx.get(), buffer.data(), static_cast<std::size_t>(got)) != 1) {
            error = "哈希计算失败";
            return false;
        }
        done += static_cast<std::uint64_t>(got);
        // With full reads, a file of 2621440 bytes reports 1048576, 2097152 and 2621440. Answering
        // false to the last report still cancels, before any digest is written.
        if (progress && !progress(done, total)) {
            error = "已取消";
            return false;
        }
    }
    unsigned int size = 0;
    if (EVP_DigestFinal_ex(ctx.get(), out.data(), &size) != 1 || size != out.size()) {
        error = "获取哈希结果失败";
        return false;
    }
    return true;
}

std::string digestHex(const Sha256Digest &digest) { return toLowerHex(digest.data(), digest.size()); }

} // namespace update_engine
