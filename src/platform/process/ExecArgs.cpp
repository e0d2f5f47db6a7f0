/*
 * Builds the pointer arrays for exec calls over strings that the array object owns, so the
 * pointers are valid only while that object lives.
 */
#include "platform/process/ExecArgs.h"

namespace platform {

ExecArray::ExecArray(std::vector<std::string> items)
    : items_(std::move(items))
{
    pointers_.reserve(items_.size() + 1);
    // items_ must not change after this loop, since a moved or resized string would leave its
    // pointer dangling.
    for (std::string &item : items_) {
        pointers_.push_back(item.data());
    }
    pointers_.push_back(nullptr);
}

ExecArray execArgv(const std::string &program, const std::vector<std::string> &args)
{
    std::vector<std::string> items{program};
    items.insert(items.end(), args.begin(), args.end());
    return ExecArray(std::move(items));
}

ExecArray execEnvp(const std::map<std::string, std::string> &env)
{
    std::vector<std::string> items;
    items.reserve(env.size());
    for (const auto &kv : env) {
        items.push_back(kv.first + "=" + kv.second);
    }
    return ExecArray(std::move(items));
}

} // namespace platform
