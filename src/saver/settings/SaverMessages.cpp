#include "saver/settings/SaverMessages.h"

#include <QCoreApplication>
#include <QMessageBox>

namespace vx {

namespace {

QString hex(std::uint32_t code)
{
    return QLatin1String("0x") + QString::number(code, 16).rightJustified(8, QLatin1Char('0')).toUpper();
}

// Where the web runtime of this platform comes from.
const char *const kWebRuntimeAddress = "https://packages.debian.org/bookworm/libqt5webenginewidgets5";

} // namespace

QString SaverBoxTitle()
{
    return QCoreApplication::translate("Glimra", "屏幕保护程序");
}

QString EnvironmentFailureText(std::uint32_t code)
{
    return QCoreApplication::translate("Glimra", "WebView2 初始化失败（HRESULT = %1）。\n\n请先安装 Microsoft Edge WebView2 Runtime：")
               .arg(hex(code)) +
           QLatin1Char('\n') + QLatin1String(kWebRuntimeAddress);
}

QString ViewCreateFailureText(std::uint32_t code)
{
    return QCoreApplication::translate(
               "Glimra",
               "WebView2 控件创建失败（HRESULT = %1）。\n\n常见原因：WebView2 Runtime 损坏、被安全软件拦截，或与当前系统不兼容。\n\n"
               "可尝试：\n  1) 重新安装 Microsoft Edge WebView2 Runtime；\n  2) 或在程序目录下放置 WebView2Runtime 文件夹（Fixed Version 运行时）。")
        .arg(hex(code));
}

QString ConfigFailureText(std::uint32_t code)
{
    return QCoreApplication::translate(
               "Glimra",
               "设置界面无法启动（WebView2 初始化失败，HRESULT = %1）。\n\n请安装 Microsoft Edge WebView2 Runtime，或把 Fixed Version 运行时\n"
               "放到程序目录下的 WebView2Runtime 文件夹里。")
        .arg(hex(code));
}

void ShowSaverErrorBox(const QString &text, QWidget *owner)
{
    QMessageBox box(QMessageBox::Critical, SaverBoxTitle(), text, QMessageBox::Ok, owner);
    if (!owner) {
        box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    }
    box.exec();
}

} // namespace vx
