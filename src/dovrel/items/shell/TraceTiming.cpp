/*
 * Times a scope: the constructor stores a start tick, and the destructor subtracts it from a new
 * one and prints the line.
 */
#include "dovrel/items/shell/TraceTiming.h"

#include <chrono>
#include <cstdio>

namespace {

std::int64_t tickMs()
{
    using namespace std::chrono;
    // Steady clock, so setting the system time cannot make an elapsed time negative.
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

traceTiming::traceTiming(const QString &label) : label_(label), startMs_(tickMs()) {}

traceTiming::~traceTiming()
{
    const QByteArray line = message(label_, tickMs() - startMs_).toUtf8();
    std::fprintf(stderr, "%s\n", line.constData());
}

QString traceTiming::message(const QString &label, std::int64_t elapsedMs)
{
    return QStringLiteral("dovrel: %1, time:%2").arg(label).arg(elapsedMs);
}
