#pragma once
// SHA-256 of buffers and files.
#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace update_engine {

using Sha256Digest = std::array<std::uint8_t, 32>;

// Called after each piece with the bytes hashed so far and the file size;
// false cancels.
using HashProgress = std::function<bool(std::uint64_t done, std::uint64_t total)>;

// Errors: "哈希算法初始化失败", "创建哈希对象失败", "计算哈希失败".
bool sha256Bytes(const void *data, std::size_t length, Sha256Digest &out, std::string &error);

// Reads the file in 1 MiB pieces. Errors: "打开文件失败：<path>",
// "哈希算法初始化失败", "创建哈希对象失败", "读取文件失败", "哈希计算失败",
// "已取消" (the callback answered false), "获取哈希结果失败".
bool sha256File(const std::string &path, Sha256Digest &out, const HashProgress &progress,
                std::string &error);

// 64 lowercase hexadecimal digits.
std::string digestHex(const Sha256Digest &digest);

} // namespace update_engine
