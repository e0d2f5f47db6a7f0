/*
 * Supplies the texts of the screen saver's failure boxes and shows them. Each text is looked up
 * through Qt's translation in the context "Glimra", with the Chinese source as its key, and
 * ShowSaverErrorBox displays a finished text under the common title.
 */
#include "saver/settings/SaverMessages.h"

#include <QCoreApplication>
#include <QMessageBox>

namespace vx {

QString SaverBoxTitle()
{
    return QCoreApplication::translate("Glimra", "屏幕保护程序");
}

QString EnvironmentFailureText(const QString &dataFolder)
{
    // The folder is put in after the lookup; with the path already in the string, no translation
    // would match the key.
    return QCoreApplication::translate(
               "Glimra",
               "屏保的网页组件（Qt WebEngine）无法启动：它的数据文件夹无法创建或写入：\n%1\n\n"
               "请检查这个位置（例如是否被同名文件占用）。如果问题依旧，请重新安装 Qt WebEngine 软件包"
               "（libqt5webengine5 和 libqt5webenginewidgets5）。")
        .arg(dataFolder);
}

QString ViewCreateFailureText()
{
    return QCoreApplication::translate(
        "Glimra", "屏保无法创建网页视图。\n\nQt WebEngine 组件可能已损坏或不完整。请重新安装 Qt WebEngine 软件包"
                  "（libqt5webengine5 和 libqt5webenginewidgets5）后再试。");
}

QString PageFailureText(const QString &page)
{
    return QCoreApplication::translate("Glimra",
                                       "屏保页面无法显示：\n%1\n\n这个页面不存在、不是文件或无法读取。请在设置中心重新选择屏保。")
        .arg(page);
}

QString ConfigFailureText(const QString &dataFolder)
{
    return QCoreApplication::translate(
               "Glimra",
               "设置界面无法启动：屏保的网页组件（Qt WebEngine）无法运行。\n\n请检查它的数据文件夹能否创建和写入：\n%1\n\n"
               "如果问题依旧，请重新安装 Qt WebEngine 软件包（libqt5webengine5 和 libqt5webenginewidgets5）。")
        .arg(dataFolder);
}

void ShowSaverErrorBox(const QString &text, QWidget *owner)
{
    QMessageBox box(QMessageBox::Critical, SaverBoxTitle(), text, QMessageBox::Ok, owner);
    // Without an owner there is no window for the box to stay above, so it asks for the top
    // itself. The flag is set before exec(), since changing window flags hides a widget that is
    // already visible.
    if (!owner) {
        box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    }
    box.exec();
}

} // namespace vx
