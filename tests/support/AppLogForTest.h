#pragma once
// The app log of a test's data folder ("diag/app.log"), kept for as long as
// the object lives and read back whole: what the code under test told it.
// For test programs that link the desktop program's core. The log starts as
// in a new process: none left running by an earlier case, and no line an
// earlier case logged before a log ran.
#include "dovrel/core/diag/DiagLog.h"
#include "support/TestEnv.h"

#include <QFile>
#include <QString>

#include <string>

namespace dvtest {

class AppLogForTest {
public:
    explicit AppLogForTest(const QString &dataRoot)
        : path_(QFile::encodeName(dataRoot + QStringLiteral("/diag/app.log")).toStdString())
    {
        resetDiagnosticsForTest();
        initDiagnostics(dataRoot);
    }
    ~AppLogForTest() { shutdownDiagnostics(); }
    AppLogForTest(const AppLogForTest &) = delete;
    AppLogForTest &operator=(const AppLogForTest &) = delete;

    // Everything logged so far.
    std::string text() const
    {
        flushDiagLog();
        return readFile(path_);
    }
    // True when a line holds `part`.
    bool has(const std::string &part) const { return text().find(part) != std::string::npos; }

private:
    std::string path_;
};

} // namespace dvtest
