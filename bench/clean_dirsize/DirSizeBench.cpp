// Prints the size the application data dialogs measure for a folder (their
// dirSize), so that dirsize_vs_du.sh can time it against du -sb.
#include "dovrel/clean/ui/AppDataDialog.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_clean_dirsize FOLDER\n");
        return 2;
    }
    std::printf("%llu\n", static_cast<unsigned long long>(dirSize(QString::fromLocal8Bit(argv[1]))));
    return 0;
}
