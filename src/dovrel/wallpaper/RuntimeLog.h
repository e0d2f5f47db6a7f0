#pragma once
// A diagnostics text file of the wallpaper engine in the user's runtime
// folder, started afresh by the first line written in a run. Each line is
// the local time "yyyy-MM-dd HH:mm:ss.zzz", two blanks and the text. Any
// thread; lines never interleave; lines that cannot be written are dropped.
#include <QString>

#include <mutex>

class RuntimeLog {
public:
    explicit RuntimeLog(const char *fileName) : fileName_(fileName) {}
    void append(const QString &text);
    QString path() const;
    // The next line starts the file afresh again.
    void restart();
    // Empties the file now (a run that ends before its first line leaves no
    // lines of an earlier run behind); later lines are appended.
    void startFresh();

private:
    const char *fileName_;
    std::mutex mutex_;
    bool started_ = false; // guarded by mutex_
};
