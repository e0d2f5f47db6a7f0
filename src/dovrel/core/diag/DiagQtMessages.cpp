// The Qt message handler of the diagnostics log.
#include "dovrel/core/diag/DiagWriter.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>

namespace {

constexpr qint64 kRepeatWindowMs = 10000;
constexpr int kMaxRememberedTexts = 200;

struct RepeatState {
    qint64 lastMs = 0;
    int repeats = 0;
};

// The texts seen lately. Never destroyed: a message that comes while the
// process exits (from a thread still ending, or a static's destructor) still
// finds its lock and table.
struct RepeatBook {
    QMutex mutex;
    QHash<QString, RepeatState> table;
};

RepeatBook &repeatBook()
{
    static auto *book = new RepeatBook;
    return *book;
}

const char *levelWord(QtMsgType type)
{
    switch (type) {
    case QtWarningMsg: return "WARN";
    case QtCriticalMsg: return "CRIT";
    default: return "FATAL";
    }
}

} // namespace

void qtMessageToDiag(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (const QtMessageHandler previous = diagdetail::diagState().previousHandler.load()) {
        previous(type, context, text);
    }
    if (type != QtWarningMsg && type != QtCriticalMsg && type != QtFatalMsg) {
        return;
    }

    RepeatBook &book = repeatBook();
    QHash<QString, RepeatState> &table = book.table;
    const qint64 now = diagNowMs();
    QString suffix;
    {
        QMutexLocker lock(&book.mutex);
        auto it = table.find(text);
        if (it != table.end() && now - it->lastMs < kRepeatWindowMs) {
            ++it->repeats;
            return;
        }
        if (it != table.end() && it->repeats > 0) {
            suffix = QStringLiteral(" (前一条重复 %1 次)").arg(it->repeats);
        }
        RepeatState &state = table[text];
        state.lastMs = now;
        state.repeats = 0;
        if (table.size() > kMaxRememberedTexts) {
            table.clear();
        }
    }
    diagLog(DiagCategory::App,
            QStringLiteral("[%1] %2%3").arg(QLatin1String(levelWord(type)), text, suffix));
}
