#pragma once
// The NULL-terminated string arrays that execve and posix_spawn take, built
// before a fork so that the child only makes async-signal-safe calls.
#include <map>
#include <string>
#include <vector>

namespace platform {

class ExecArray {
public:
    explicit ExecArray(std::vector<std::string> items);
    ExecArray(const ExecArray &) = delete;
    ExecArray &operator=(const ExecArray &) = delete;

    char *const *get() const { return pointers_.data(); }

private:
    std::vector<std::string> items_;
    std::vector<char *> pointers_;
};

// argv: the program followed by its arguments.
ExecArray execArgv(const std::string &program, const std::vector<std::string> &args);
// envp: "NAME=value" for every entry.
ExecArray execEnvp(const std::map<std::string, std::string> &env);

} // namespace platform
