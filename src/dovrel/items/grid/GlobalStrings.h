#pragma once
// Texts shared by the desktop layer: the translation context of the menu
// entry and the special-folder tips, and the size text of tool tips.
#include <QObject>
#include <QString>

#include <cstdint>

class GlobalStrings : public QObject {
    Q_OBJECT
public:
    // "开启" followed by the product name, both translated.
    static QString enableProductText();
    // The tip of a special folder (Recycle Bin, This PC, Network, Control
    // Panel); "" for any other number.
    static QString specialFolderTip(int csidl);
};

// "<number> <unit>": bytes below 1024, then KB, MB and GB, the count divided
// by the unit with the fraction dropped and printed with two decimals
// (1536 gives "1.00 KB").
QString formatFileSize(std::int64_t bytes);
