#pragma once
// Records the URLs the program asks the desktop to open (installed as the
// "file" URL handler of QDesktopServices).
#include <QList>
#include <QObject>
#include <QUrl>

namespace todotest {

class TodoUrlRecorder : public QObject {
    Q_OBJECT
public slots:
    void open(const QUrl &url) { urls << url; }

public:
    QList<QUrl> urls;
};

} // namespace todotest
