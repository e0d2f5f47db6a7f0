#pragma once
// The settings centre as the wheel guard recognises it: by its class name.
#include <QWidget>

class BoxSettingsDlg : public QWidget {
    Q_OBJECT
};
