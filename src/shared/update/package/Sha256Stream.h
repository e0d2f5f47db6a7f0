#pragma once
// SHA-256 fed piece by piece, for data that is never held whole.
#include "shared/update/package/Sha256.h"

#include <memory>
#include <string>

namespace update_engine {

class Sha256Stream {
public:
    Sha256Stream();
    ~Sha256Stream();
    Sha256Stream(const Sha256Stream &) = delete;
    Sha256Stream &operator=(const Sha256Stream &) = delete;

    // Starts (or restarts) a digest. Errors: "哈希算法初始化失败", "创建哈希对象失败".
    bool start(std::string &error);
    // Error: "计算哈希失败".
    bool update(const void *data, std::size_t length, std::string &error);
    // Error: "计算哈希失败".
    bool finish(Sha256Digest &out, std::string &error);

private:
    struct Context;
    std::unique_ptr<Context> ctx_;
};

} // namespace update_engine
