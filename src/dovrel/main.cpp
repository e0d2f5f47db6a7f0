#include <QApplication>
#include <QLabel>
#include <QTimer>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Dovrel"));
    std::printf("dovrel64\n");
    std::fflush(stdout);
    QLabel label(QStringLiteral("Dovrel"));
    label.resize(320, 120);
    label.show();
    return app.exec();
}
