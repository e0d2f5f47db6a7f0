#pragma once
// Words for a task's repeat rule shown in tool tips and dialogs.
#include <QString>

#include <cstdint>

// The unit of an interval: "天", "个工作日", "周", "个月", "年", else "次".
QString repeatUnitText(int rule);

// The short description of a rule: "不重复", "每天", "每 3 周", with the
// end appended ("，共 5 次", "，到 2026-05-01 止").
QString repeatSummaryText(int rule, int interval, int endType, std::int64_t endValue);
