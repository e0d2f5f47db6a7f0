#pragma once
// The shell's dialog base: a plain dialog, and the monitor scale a dialog
// was last laid out for.
#include <QDialog>

class DVQDialog : public QDialog {
public:
    using QDialog::QDialog;
};

class DVBaseScale {
public:
    double scale = 1.0;
};
