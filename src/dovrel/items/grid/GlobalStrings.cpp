/*
 * Supplies translated desktop texts and turns byte counts into short size texts; it keeps no
 * state.
 */
#include "dovrel/items/grid/GlobalStrings.h"

QString GlobalStrings::enableProductText()
{
    return tr("开启") + tr("Dovrel");
}

QString GlobalStrings::specialFolderTip(int csidl)
{
    switch (csidl) {
    case 10:
        return tr("包含你已经删除的文件和文件夹。");
    case 17:
        return tr("显示连接到此计算机的驱动器和硬件。");
    case 18:
        return tr("访问网络上的计算机和设备。");
    case 3:
        return tr("更改设置并对计算机的功能进行自定义。");
    default:
        return QString();
    }
}

QString formatFileSize(std::int64_t bytes)
{
    constexpr std::int64_t kKb = 1024;
    constexpr std::int64_t kMb = 1048576;
    constexpr std::int64_t kGb = 1073741824;
    std::int64_t count = bytes;
    QString unit;
    // Negative counts also take this branch and print as bytes.
    if (bytes < kKb) {
        unit = GlobalStrings::tr("字节");
    } else if (bytes < kMb) {
        // Integer division comes before the conversion to double, so the two decimals are always
        // zero: 1048575 bytes give 1023 and print as "1023.00 KB".
        count = bytes / kKb;
        unit = QStringLiteral("KB");
    } else if (bytes < kGb) {
        count = bytes / kMb;
        unit = QStringLiteral("MB");
    } else {
        count = bytes / kGb;
        unit = QStringLiteral("GB");
    }
    return QStringLiteral("%1 %2").arg(QString::number(static_cast<double>(count), 'f', 2), unit);
}
