// Runs the headless cleaning report when DOVREL_CLEAN_DRYRUN is set.
#include "dovrel/clean/CleanReport.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Dovrel"));
    if (!dvclean::cleanReportRequested()) {
        std::fprintf(stderr, "DOVREL_CLEAN_DRYRUN is not set\n");
        return 64;
    }
    return dvclean::runCleanReport();
}
