#include "dovrel/shell/ToolsBoxList.h"

#include "dovrel/core/base/ProgramThreads.h"
#include "dovrel/boxes/list/DeskBoxList.h"
#include "dovrel/core/base/DropUtil.h"
#include "dovrel/core/base/FileUtil.h"
#include "dovrel/core/base/HttpGet.h"
#include "dovrel/core/data/DataRoot.h"
#include "dovrel/core/desktop/DesktopLayer.h"
#include "dovrel/core/screens/FreePlacement.h"
#include "dovrel/core/startup/HotkeyActions.h"
#include "dovrel/core/ui/IconTitleFont.h"
#include "dovrel/items/layout/DeskIconMetrics.h"
#include "dovrel/items/shell/PixmapHelpers.h"
#include "dovrel/items/shell/ShellElevation.h"
#include "dovrel/shell/CModuleMgr.h"
#include "dovrel/shell/DVTimedShutoffDlg.h"
#include "dovrel/shell/ToolSettingDlg.h"
#include "platform/fs/AtomicFile.h"
#include "platform/gui/NestedLoop.h"

#include <QActionGroup>
#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <QUrl>

#include <atomic>
#include <map>
#include <memory>


namespace {

// Decoded pictures larger than this are refused (a stated size is checked first).
constexpr int kMaxIconSide = 1024;
// A cached icon file larger than this is not one of ours.
constexpr qint64 kMaxIconFileBytes = 8 * 1024 * 1024;

std::map<quint64, ToolsBoxList *> &liveLists()
{
    static std::map<quint64, ToolsBoxList *> lists;
    return lists;
}
quint64 g_nextSerial = 1;
std::function<void(QMenu *)> g_menuHook;

QString toolsTr(const char *text)
{
    return QCoreApplication::translate("ToolsBoxList", text);
}


// A built-in tool's picture from the program's resources; where the
// resource is missing, a coloured tile with the title's first character.
QIcon builtinIcon(const QString &resource, const QString &title, const QColor &tile)
{
    if (QFile::exists(resource)) {
        return QIcon(resource);
    }
    QPixmap pm(128, 128);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(tile);
    p.drawRoundedRect(QRectF(8, 8, 112, 112), 24, 24);
    QFont font = p.font();
    font.setPixelSize(64);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, 128, 128), Qt::AlignCenter, title.left(1));
    p.end();
    return QIcon(pm);
}

// The picture in the bytes, refused when it states a size above the limit.
QImage decodeIcon(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize stated = reader.size();
    if (stated.isValid() && (stated.width() > kMaxIconSide || stated.height() > kMaxIconSide)) {
        return QImage();
    }
    const QImage image = reader.read();
    if (image.width() > kMaxIconSide || image.height() > kMaxIconSide) {
        return QImage();
    }
    return image;
}

void showSaveFailure()
{
    platform::box::warning(nullptr, toolsTr("工具箱"), toolsTr("保存工具设置失败，请检查用户数据目录是否可写。"));
}

} // namespace

QString toolIconsDir()
{
    const QString dir = userDataDir() + QStringLiteral("/toolicons");
    QDir().mkpath(dir);
    return dir;
}

QString toolIconPath(const QString &address)
{
    const QByteArray utf8 = address.toUtf8();
    return toolIconsDir() + QLatin1Char('/') + QString::fromStdString(md5Hex(utf8.constData(), size_t(utf8.size()))) +
           QStringLiteral(".png");
}

void ToolIconDownload::start(quint64 listSerial, int row, const QString &address, const QString &cacheFile)
{
    const std::string url = address.toStdString();
    // Quitting abandons the download.
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    dvbase::startProgramThread([listSerial, row, url, cacheFile, cancel] {
        ensureCurlGlobalInit();
        std::string body;
        if (!httpGet(url.c_str(), body, nullptr, nullptr, nullptr, nullptr, cancel.get()) || body.empty()) {
            return;
        }
        QCoreApplication *app = QCoreApplication::instance();
        if (!app) {
            return;
        }
        const QByteArray bytes = QByteArray::fromStdString(body);
        // The list is looked up on the GUI thread only: it may be gone by then.
        QMetaObject::invokeMethod(
            app,
            [listSerial, row, bytes, cacheFile] {
                const auto it = liveLists().find(listSerial);
                if (it != liveLists().end()) {
                    it->second->iconDownloaded(row, bytes, cacheFile);
                }
            },
            Qt::QueuedConnection);
    }, [cancel] { cancel->store(true); });
}

ToolsBoxList::ToolsBoxList(QWidget *parent, double scaleFactor)
    : QListWidget(parent)
    , scale(scaleFactor)
    , serial_(g_nextSerial++)
{
    liveLists()[serial_] = this;
    labelFont = iconTitleFontScaled(scale);
    setFont(labelFont);
    setObjectName(QStringLiteral("ToolBoxList"));
    setStyleSheet(boxListStyleSheet(QStringLiteral("ToolBoxList")));
    applyViewSettings(false);
    addBuiltinTools();
    addCustomTools();
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, &ToolsBoxList::showContextMenu);
    connect(this, &QListWidget::itemActivated, this, &ToolsBoxList::openTool);
    setItemDelegate(new ToolsCustomItemDelegate(this));
}

ToolsBoxList::~ToolsBoxList()
{
    liveLists().erase(serial_);
}

void ToolsBoxList::applyViewSettings(bool force)
{
    const QSize cell = DeskIconMetrics::instance().CellSize(scale, iconSizeSetting);
    const int icon = iconSideFor(iconSizeSetting, cell.width());
    setViewMode(QListView::IconMode);
    setFlow(QListView::LeftToRight);
    setIconSize(QSize(icon, icon));
    setGridSize(cell);
    verticalScrollBar()->setSingleStep(-1);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    gridSize = cell;
    iconSize = QSize(icon, icon);
    for (const auto &item : items_) {
        item->relayout(iconSize, gridSize, iconSizeSetting, font(), force);
    }
}

void ToolsBoxList::resizeEvent(QResizeEvent *event)
{
    applyViewSettings(false);
    QListWidget::resizeEvent(event);
}

namespace {

// The built-in tools in their order: id, name, tip, picture and the colour of
// the stand-in tile (none: the cleaning tool's own picture).
struct BuiltinTool {
    int id;
    const char *title;
    const char *tip;
    const char *picture;
    QRgb tile;
};
const BuiltinTool kBuiltinTools[] = {
    {ToolTimedShutoff, QT_TRANSLATE_NOOP("ToolsBoxList", "定时关机"),
     QT_TRANSLATE_NOOP("ToolsBoxList", "帮您定时关机 \n 节约资源"), ":/dovrel/resource/tools/shutontime.png", 0xff2c81ff},
    {ToolNote, QT_TRANSLATE_NOOP("ToolsBoxList", "便签"), QT_TRANSLATE_NOOP("ToolsBoxList", "随手记录，随手可查"),
     ":/dovrel/resource/tools/note.png", 0xfff2b134},
    {ToolTodo, QT_TRANSLATE_NOOP("ToolsBoxList", "待办清单"), QT_TRANSLATE_NOOP("ToolsBoxList", "任务清单，\n到期提醒"),
     ":/dovrel/resource/tools/todo.png", 0xff27ae60},
    {ToolWeather, QT_TRANSLATE_NOOP("ToolsBoxList", "天气"), QT_TRANSLATE_NOOP("ToolsBoxList", "实时天气与未来预报"),
     ":/dovrel/resource/tools/weather.png", 0xff29a3d8},
    {ToolNews, QT_TRANSLATE_NOOP("ToolsBoxList", "热点资讯"), QT_TRANSLATE_NOOP("ToolsBoxList", "全网热搜榜，一眼看热点"),
     ":/dovrel/resource/tools/news.png", 0xffe04f3a},
    {ToolClean, QT_TRANSLATE_NOOP("ToolsBoxList", "系统清理"), QT_TRANSLATE_NOOP("ToolsBoxList", "清理缓存和临时文件"),
     nullptr, 0},
};

} // namespace

void ToolsBoxList::addBuiltinTools()
{
    for (const BuiltinTool &tool : kBuiltinTools) {
        const QString title = toolsTr(tool.title);
        addTool(title, toolsTr(tool.tip),
                tool.picture ? builtinIcon(QLatin1String(tool.picture), title, QColor::fromRgb(tool.tile))
                             : defaultToolIcon(),
                tool.id);
    }
}

void ToolsBoxList::retranslate()
{
    for (int row = 0; row < count(); ++row) {
        ToolGridItem *grid = gridItemAt(row);
        if (!grid) {
            continue;
        }
        if (grid->tool) {
            // A user tool keeps its own name; only the note of a missing program is ours.
            ToolGridItem fresh;
            QString download;
            describeCustomTool(*grid->tool, fresh, download);
            grid->title = fresh.title;
            grid->tip = fresh.tip;
        } else {
            for (const BuiltinTool &tool : kBuiltinTools) {
                if (tool.id == grid->id) {
                    grid->title = toolsTr(tool.title);
                    grid->tip = toolsTr(tool.tip);
                }
            }
        }
        item(row)->setText(grid->title);
        item(row)->setToolTip(grid->tip);
        // The label is laid out again for its new length.
        if (grid->mode != ToolGridItem::kNotLaidOut) {
            grid->layoutLabel(font());
        }
    }
    viewport()->update();
}

void ToolsBoxList::changeEvent(QEvent *event)
{
    QListWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
    }
}

void ToolsBoxList::addTool(const QString &title, const QString &tip, const QIcon &icon, int id)
{
    ToolGridItem templ;
    templ.id = id;
    templ.icon = icon;
    templ.title = title;
    templ.tip = tip;
    addToolItem(templ);
}

void ToolsBoxList::addToolItem(const ToolGridItem &templ)
{
    auto item = std::make_unique<ToolGridItem>();
    item->id = templ.id;
    item->icon = templ.icon;
    item->title = templ.title;
    item->tip = templ.tip;
    item->showShield = templ.showShield;
    item->programMissing = templ.programMissing;
    item->tool = templ.tool;
    if (iconSizeSetting != ToolGridItem::kNotLaidOut && iconSizeSetting != item->mode) {
        item->mode = iconSizeSetting;
        item->cellSize = gridSize;
        item->iconSize = iconSize;
        item->updatePixmap();
        item->layoutLabel(font());
    }
    auto *entry = new QListWidgetItem(item->icon, item->title);
    entry->setData(Qt::UserRole, QVariant::fromValue<qlonglong>(reinterpret_cast<qintptr>(item.get())));
    entry->setToolTip(item->tip);
    items_.push_back(std::move(item));
    addItem(entry);
}

void ToolsBoxList::describeCustomTool(const ModuleTool &tool, ToolGridItem &row, QString &download) const
{
    row.title = QString::fromStdString(tool.name);
    row.tip = QString::fromStdString(tool.tips);
    download.clear();
    const bool web = CModuleMgr::isWebAddress(tool.path);
    // A web address is opened in the browser: there is no program file to look for.
    const QString program = web ? QString() : CModuleMgr::ResolvePath(tool.path);
    const QString iconText = QString::fromStdString(tool.icon);
    const QUrl iconUrl(iconText, QUrl::TolerantMode);
    row.programMissing = !web && (program.isEmpty() || !QFileInfo::exists(program));
    if (row.programMissing) {
        // Nothing starts from this tile: it says so instead of showing a picture.
        row.icon = missingToolIcon();
        const QString note = toolsTr("找不到工具程序：%1").arg(QDir::toNativeSeparators(program));
        row.tip = row.tip.isEmpty() ? note : row.tip + QLatin1Char('\n') + note;
    } else if (isHttpUrl(iconUrl)) {
        QByteArray cachedBytes;
        const QImage cached =
            readWholeFile(toolIconPath(iconText), cachedBytes, kMaxIconFileBytes) ? decodeIcon(cachedBytes) : QImage();
        if (!cached.isNull()) {
            row.icon = QIcon(QPixmap::fromImage(cached));
        } else {
            row.icon = web ? webToolIcon() : QIcon(QStringLiteral(":/dovrel/resource/logo.png"));
            if (row.icon.isNull()) {
                row.icon = builtinIcon(QString(), row.title, QColor(0x80, 0x8a, 0x99));
            }
            download = iconUrl.toString();
        }
    } else if (web) {
        row.icon = webToolIcon();
    } else if (iconText.isEmpty()) {
        row.icon = iconForPath(program);
    } else {
        row.icon = QIcon();
    }
    row.showShield = tool.admin || (!row.programMissing && !web && needsUacShield(program));
}

void ToolsBoxList::addCustomTools()
{
    for (ModuleTab &tab : CModuleMgr::Instance().tabs) {
        for (ModuleTool &tool : tab.tools) {
            ToolGridItem templ;
            templ.id = ToolCustom;
            templ.tool = &tool;
            QString download;
            describeCustomTool(tool, templ, download);
            const int row = count();
            addToolItem(templ);
            if (!download.isEmpty()) {
                ToolIconDownload::start(serial_, row, download, toolIconPath(QString::fromStdString(tool.icon)));
            }
        }
    }
}

void ToolsBoxList::iconDownloaded(int row, const QByteArray &bytes, const QString &cacheFile)
{
    const QImage image = decodeIcon(bytes);
    QByteArray png;
    QBuffer buffer(&png);
    // Replaced whole by a rename: whatever lies under the cache name (a pipe too) is never opened.
    if (image.isNull() || !buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG") ||
        platform::writeFileAtomic(QFile::encodeName(cacheFile).toStdString(), png.toStdString()) != platform::kOk ||
        row < 0 || row >= count()) {
        return;
    }
    const QPixmap pixmap = QPixmap::fromImage(image);
    ToolGridItem *grid = gridItemAt(row);
    // A row whose program went missing meanwhile keeps saying so.
    if (pixmap.isNull() || !grid || grid->programMissing) {
        return;
    }
    grid->icon = QIcon(pixmap);
    item(row)->setIcon(grid->icon);
    if (grid->mode != ToolGridItem::kNotLaidOut) {
        grid->updatePixmap();
    }
    viewport()->update();
}

ToolGridItem *ToolsBoxList::gridItem(QListWidgetItem *entry) const
{
    if (!entry) {
        return nullptr;
    }
    const qlonglong raw = entry->data(Qt::UserRole).toLongLong();
    for (const auto &item : items_) {
        if (reinterpret_cast<qintptr>(item.get()) == raw) {
            return item.get();
        }
    }
    return nullptr;
}

ToolGridItem *ToolsBoxList::gridItemAt(int row) const
{
    return gridItem(item(row));
}

void ToolsBoxList::openTool(QListWidgetItem *entry)
{
    ToolGridItem *grid = gridItem(entry);
    if (!grid) {
        return;
    }
    if (grid->id == ToolCustom) {
        CModuleMgr::Instance().Launch(grid->tool, true);
        return;
    }
    if (grid->id == ToolTimedShutoff) {
        IDesktopWindow *desk = desktopWindow();
        QWidget *hub = desk ? desk->widget() : nullptr;
        if (hub) {
            showTimedShutoffDlg(hub->window());
        }
        return;
    }
    // The other tiles run the hub's commands, as the hot keys do.
    IHotkeyActions *hub = hotkeyActions();
    if (!hub) {
        return;
    }
    switch (grid->id) {
    case ToolNote: hub->newNote(); break;
    case ToolTodo: hub->showTodoWindow(); break;
    case ToolWeather: hub->showWeatherWindow(); break;
    case ToolNews: hub->showNewsWindow(); break;
    case ToolClean: hub->showCleanWindow(); break;
    default: break;
    }
    // A window that was open already comes up over the others where it
    // stands: the fitting places it clear of the title strips under it.
}

void ToolsBoxList::mouseDoubleClickEvent(QMouseEvent *event)
{
    QListWidgetItem *entry = itemAt(event->pos());
    if (!entry) {
        QListWidget::mouseDoubleClickEvent(event);
        return;
    }
    openTool(entry);
}

void ToolsBoxList::setMenuHookForTest(std::function<void(QMenu *)> hook)
{
    g_menuHook = std::move(hook);
}

void ToolsBoxList::showContextMenu(const QPoint &pos)
{
    // A child of the list whose entries act on it while it is there: a
    // toolbox closed or rebuilt while the menu waits takes the menu along.
    platform::LoopWindow<QMenu> owned(this);
    QMenu &menu = *owned.get();
    QListWidgetItem *entry = itemAt(pos);
    if (entry) {
        menu.addAction(toolsTr("运行"), this, [this, entry] { openTool(entry); });
        ToolGridItem *grid = gridItem(entry);
        if (grid && grid->id == ToolCustom && grid->tool) {
            ModuleTool *tool = grid->tool;
            if (!CModuleMgr::isWebAddress(tool->path)) {
                QAction *autoStart = menu.addAction(toolsTr("随程序启动"));
                autoStart->setCheckable(true);
                autoStart->setChecked(tool->auto_start);
                connect(autoStart, &QAction::toggled, this, [this, tool](bool on) { setToolAutoStart(tool, on); });
            }
            menu.addAction(toolsTr("设置"), this, [this, entry, tool] { editToolSettings(entry, tool); });
        }
    } else {
        QMenu *view = menu.addMenu(toolsTr("查看"));
        view->setMinimumWidth(200);
        auto *group = new QActionGroup(view);
        group->setExclusive(true);
        const std::pair<const char *, int> sizes[] = {{"大图标", 96}, {"中图标", 48}, {"小图标", 32}};
        for (const auto &s : sizes) {
            QAction *a = view->addAction(toolsTr(s.first));
            a->setCheckable(true);
            a->setChecked(iconSizeSetting == s.second);
            a->setData(s.second);
            group->addAction(a);
            const int size = s.second;
            connect(a, &QAction::triggered, this, [this, size] {
                iconSizeSetting = size;
                applyViewSettings(false);
            });
        }
    }
    if (g_menuHook) {
        g_menuHook(&menu);
        return;
    }
    platform::runMenu(owned.get(), QCursor::pos(), this);
}

void ToolsBoxList::setToolAutoStart(ModuleTool *tool, bool on)
{
    if (!tool) {
        return;
    }
    tool->auto_start = on;
    if (!CModuleMgr::Instance().Save()) {
        showSaveFailure();
    }
}

void ToolsBoxList::editToolSettings(QListWidgetItem *entry, ModuleTool *tool)
{
    // The dialog waits in a loop of its own: the tool is the program's and
    // stays, but this list may close meanwhile.
    const QPointer<ToolsBoxList> alive(this);
    if (!ToolSettingDlg::edit(this, tool)) {
        return;
    }
    if (!CModuleMgr::Instance().Save()) {
        showSaveFailure();
    }
    if (!alive) {
        return;
    }
    // The row is described afresh: a corrected path is no longer missing, a
    // path that went away now is, and a web address keeps its web picture.
    ToolGridItem fresh;
    QString download;
    describeCustomTool(*tool, fresh, download);
    ToolGridItem *grid = gridItem(entry);
    if (grid) {
        grid->title = fresh.title;
        grid->tip = fresh.tip;
        grid->programMissing = fresh.programMissing;
        grid->showShield = fresh.showShield;
        grid->icon = fresh.icon;
    }
    entry->setText(fresh.title);
    entry->setToolTip(fresh.tip);
    entry->setIcon(fresh.icon);
    applyViewSettings(true);
    if (!download.isEmpty()) {
        ToolIconDownload::start(serial_, row(entry), download, toolIconPath(QString::fromStdString(tool->icon)));
    }
}

void ToolsBoxList::setLabelColour(const QColor &colour)
{
    if (colour.isValid() && colour != labelColour_) {
        labelColour_ = colour;
        viewport()->update();
    }
}

void ToolsCustomItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                    const QModelIndex &index) const
{
    painter->save();
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    auto *list = qobject_cast<const ToolsBoxList *>(opt.widget);
    if (list) {
        QStyle *style = list->style();
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, list);
        if (ToolGridItem *grid = list->gridItem(list->item(index.row()))) {
            grid->paint(painter, opt, list->labelColour());
        }
    } else {
        QStyledItemDelegate::paint(painter, option, index);
    }
    painter->restore();
}

QSize ToolsCustomItemDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    auto *list = qobject_cast<const ToolsBoxList *>(option.widget);
    if (!list) {
        return QStyledItemDelegate::sizeHint(option, index);
    }
    if (list->viewMode() == QListView::IconMode) {
        if (ToolGridItem *grid = list->gridItem(list->item(index.row()))) {
            return QSize(grid->hitRect.width(), grid->hitRect.height());
        }
    }
    return list->gridSize;
}
