#pragma once
// A scoped timing trace: when it ends it writes "dovrel: <label>, time:<ms>"
// to the debug output (standard error here).
#include <QString>

#include <cstdint>

class traceTiming {
public:
    explicit traceTiming(const QString &label);
    ~traceTiming();
    traceTiming(const traceTiming &) = delete;
    traceTiming &operator=(const traceTiming &) = delete;

    // The line written at the end, for `elapsedMs`.
    static QString message(const QString &label, std::int64_t elapsedMs);

private:
    QString label_;
    std::int64_t startMs_;
};
