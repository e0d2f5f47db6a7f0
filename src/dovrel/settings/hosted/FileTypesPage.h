#pragma once
// The file-type page of the settings centre: the groups that tidying into
// boxes uses, with their extensions. This first form lists the groups of
// the current table read-only; `reload` reads the table again.
#include <QWidget>

class QLabel;
class QListWidget;

class FileTypesPage : public QWidget {
    Q_OBJECT
public:
    FileTypesPage(QWidget *parent, double scale);

    void buildUi();
    // Shows the groups of the current table again.
    void reload();
    // How often reload ran (the window reloads on each visit).
    int reloadCount() const { return reloads_; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void retranslate();

    double scale_ = 1.0;
    int reloads_ = 0;
    QLabel *title_ = nullptr;
    QListWidget *groups_ = nullptr;
};
