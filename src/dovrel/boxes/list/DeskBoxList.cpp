/*
 * Keeps a tab's rows and their records in step, and sizes both for the view type and the box's
 * scale. A record is copied in, laid out, given an id and tied to its row through that id;
 * painting, searching and selection then go from the row back to the record. Scale and font have
 * to be set before the view is applied, because the cell and icon sizes derive from them. The
 * records are held in one owning vector, and the hashes by key, id and address refer to the same
 * objects, so a removal has to clear all four.
 */
#include "dovrel/boxes/list/DeskBoxList.h"

#include "dovrel/boxes/list/CustomItemDelegate.h"
#include "dovrel/boxes/list/IBoxListOwner.h"
#include "dovrel/core/diag/DiagLog.h"
#include "dovrel/core/screens/ScreenList.h"
#include "dovrel/core/ui/IconTitleFont.h"
#include "dovrel/items/files/FileActionMonitor.h"
#include "dovrel/items/grid/CutState.h"
#include "dovrel/items/layout/DeskIconMetrics.h"

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QLabel>
#include <QResizeEvent>
#include <QScrollBar>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace {


bool isViewType(int v)
{
    return v == 16 || v == 32 || v == 48 || v == 96;
}

quint64 nextRecordId()
{
    // The counter is shared by all lists, so an id from another list finds nothing here. It starts
    // at 1, which leaves 0, the default of a failed id lookup, naming no record.
    static std::atomic<quint64> next{1};
    return next++;
}

} // namespace

QString boxListStyleSheet(const QString &objectName)
{
    return QStringLiteral("QListWidget#%1{ border:0px;background:rgba(0,0,0,0);color:white}").arg(objectName) +
           QLatin1String(
               "QListWidget::item:selected{background:rgba(170,220,255,30);border:0px;color:white}"
               "QListWidget::item:hover{background:rgba(183,213,236,100);border:0px;}"
               "QListWidget::item{border:0px;}"
               "QScrollBar:vertical{width:10px; background:rgba(0,0,0,50); margin:0px,0px,0px,0px; padding-top:0px; "
               "padding-bottom:0px;}"
               "QScrollBar::handle:vertical{width:2px; background:rgba(255,255,255,50); min-height:10;}"
               "QScrollBar::handle:vertical:hover{width:2px; background:rgba(255,255,255,80);  min-height:10;}"
               "QScrollBar::add-line:vertical{height:0px; width:0px; subcontrol-position:bottom;}"
               "QScrollBar::sub-line:vertical{height:0px; width:0px; subcontrol-position:top;}"
               "QScrollBar::add-page:vertical,QScrollBar::sub-page:vertical{background:rgba(245,245,245,0);}");
}

// In a cell 76 wide, 32 gives 30 and snaps to 32, 48 gives 45 and snaps to 48, and 96 does not
// fit, so the side is 76 - 8 = 68.
int iconSideFor(int v, int cellWidth)
{
    int g = v;
    if (v == 32) {
        g = static_cast<int>(cellWidth * 0.4);
    } else if (v == 48) {
        g = static_cast<int>(cellWidth * 0.6);
    } else if (v == 96) {
        g = static_cast<int>(cellWidth * 0.9);
    }
    for (const int snap : {96, 64, 48, 32}) {
        // The comparison is strict, so the ranges never overlap: 41 to 55 becomes 48 and 57 to 71
        // becomes 64, while 40 and 56 stay as they are.
        if (std::abs(g - snap) < 8) {
            g = snap;
            break;
        }
    }
    int s = v < cellWidth ? g : cellWidth - 8;
    return (s / 2) * 2;
}

DeskBoxList::DeskBoxList(QWidget *parent, int tabType, int viewType) : QListWidget(parent)
{
    // An unknown view type leaves the member's default of 48 in place.
    if (isViewType(viewType)) {
        viewType_ = viewType;
    }
    tabType_ = tabType;
    setObjectName(QStringLiteral("DeskBoxList"));
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, &DeskBoxList::showContextMenu);
    connect(this, &QListWidget::itemActivated, this, &DeskBoxList::onItemActivated);
    setMouseTracking(true);
    setDragEnabled(true);
    setAcceptDrops(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    verticalScrollBar()->setSingleStep(-1);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);

    scale_ = ScreenList::instance().primaryScale();
    // The nearest ancestor that owns box lists decides the scale; without one the primary screen's
    // scale stays.
    for (QWidget *w = parent; w; w = w->parentWidget()) {
        if (const auto *owner = dynamic_cast<const IBoxListOwner *>(w)) {
            scale_ = owner->boxScale();
            break;
        }
    }
    setFont(iconTitleFontScaled(scale_));
    hintFont_ = iconTitleFontPx(scale_, 14);

    hintLabel_ = new QLabel(viewport());
    hintLabel_->setAlignment(Qt::AlignCenter);
    setHintColour(QColor(255, 255, 255, 150));
    hintLabel_->setFont(hintFont_);
    // The label covers the whole viewport, so mouse events have to pass through it to reach the
    // list.
    hintLabel_->setAttribute(Qt::WA_TransparentForMouseEvents);
    hintLabel_->setGeometry(0, 0, viewport()->width(), viewport()->height());
    updateHintText();
    hintLabel_->hide();

    setStyleSheet(boxListStyleSheet(QStringLiteral("DeskBoxList")));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setMovement(QListView::Snap);
    applyView(false);
    setItemDelegate(new CustomItemDelegate(this));
    connect(QApplication::clipboard(), &QClipboard::dataChanged, this, &DeskBoxList::onClipboardChanged);
}

DeskBoxList::~DeskBoxList()
{
    // Unregistering comes first, so the monitor no longer holds this list as a receiver while its
    // rows and records go.
    FileActionMonitor::Instance().RemoveReceiver(this);
    // Rows go before their records, so no row is ever left without one. The
    // window holding the list may be half destroyed: the emptying is not
    // announced to it.
    model()->blockSignals(true);
    clear();
    for (BoxGridItem *record : records_) {
        delete record;
    }
    records_.clear();
}

void DeskBoxList::applyView(bool force)
{
    if (viewType_ == kBoxSmallView) {
        // Sizes are cut to whole pixels: a scale of 1.25 gives rows of 31 px and icons of 20 px.
        const int row = static_cast<int>(25 * scale_);
        const int icon = static_cast<int>(16 * scale_);
        // The cell is as wide as the list, which is why a resize has to apply the view again.
        gridSize_ = QSize(width(), row);
        iconSize_ = QSize(icon, icon);
        setViewMode(QListView::ListMode);
        setFlow(QListView::TopToBottom);
    } else {
        const QSize cell = DeskIconMetrics::instance().CellSize(scale_, viewType_);
        const int s = iconSideFor(viewType_, cell.width());
        // A desktop cell too short for a large icon and a line of its name
        // (nothing measured) grows, so every name keeps at least one line.
        gridSize_ = QSize(cell.width(), std::max(cell.height(), boxCellHeightForIcon(s, font())));
        iconSize_ = QSize(s, s);
        setViewMode(QListView::IconMode);
        setFlow(QListView::LeftToRight);
    }
    // setViewMode resets these; the list keeps its own.
    setMovement(QListView::Snap);
    setIconSize(iconSize_);
    setGridSize(gridSize_);
    verticalScrollBar()->setSingleStep(-1);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    for (BoxGridItem *record : records_) {
        // Without `force` a record already in this mode keeps its old cell size. After a resize in
        // the small view that does no harm to the drawing, which goes by the row's own rectangle.
        record->layout(iconSize_, gridSize_, viewType_, font(), force);
    }
}

void DeskBoxList::setViewType(int viewType)
{
    if (!isViewType(viewType) || viewType == viewType_) {
        return;
    }
    viewType_ = viewType;
    applyView(false);
    doItemsLayout();
}

void DeskBoxList::setBoxScale(double scale)
{
    // A zero or negative scale would give empty fonts and cells, so it becomes 1.0.
    scale_ = scale > 0 ? scale : 1.0;
    setFont(iconTitleFontScaled(scale_));
    hintFont_ = iconTitleFontPx(scale_, 14);
    hintLabel_->setFont(hintFont_);
    // The view type has not changed, so without `force` the records would keep the geometry of the
    // old scale.
    applyView(true);
    doItemsLayout();
}

bool DeskBoxList::addPathItem(const QString &path, const QString &name, QListWidgetItem *item, int row,
                              const QString &color)
{
    // The record is built on the stack: a failed Init() leaves the list untouched, and addRecord()
    // makes the copy that is kept.
    BoxGridItem record;
    if (!record.Init(path, name)) {
        return false;
    }
    record.color = color;
    return addRecord(record, item, row);
}

bool DeskBoxList::addRecord(const BoxGridItem &record, QListWidgetItem *item, int row)
{
    const QString key = record.Key();
    // Refusing an empty or known key before anything is allocated leaves the rows and hashes as
    // they were.
    if (key.isEmpty() || recordIndex_.contains(key)) {
        return false;
    }
    // A row of another list cannot be shown here: no record without a row.
    if (item && item->listWidget() && item->listWidget() != this) {
        return false;
    }
    auto *owned = new BoxGridItem(record);
    // The copy brings along the layout mode of its source, which may already equal this view's, so
    // the layout is forced to use this list's sizes and font.
    owned->layout(iconSize_, gridSize_, viewType_, font(), true);
    records_.push_back(owned);
    const quint64 id = nextRecordId();
    recordById_.insert(id, owned);
    // Both directions must be filled before attachRecord(), which looks the id up by the record's
    // address.
    idOfRecord_.insert(owned, id);
    const bool existing = item != nullptr;
    if (existing) {
        // A renamed file: the row keeps its place and takes the new name and picture.
        item->setText(owned->name);
        item->setIcon(owned->icon);
    } else {
        item = new QListWidgetItem(owned->icon, owned->name);
    }
    // The id goes onto a new item before it enters the list, so the view can find the record as
    // soon as it measures or paints the row.
    attachRecord(item, owned);
    if (owned->toolTip.isEmpty()) {
        owned->ToolTip(nullptr);
    }
    item->setData(Qt::ToolTipRole, owned->toolTip);
    // An item already in this list is not inserted again, and one that belongs to no list is
    // appended whatever `row` says. A new item is appended when `row` is negative or not below the
    // count.
    if (existing || row < 0 || row >= count()) {
        if (!existing || item->listWidget() != this) {
            addItem(item);
        }
    } else {
        insertItem(row, item);
        // The record was pushed to the end of the vector: inserted at row 2 of a list of five, it
        // would be sixth in the saved order but third on screen.
        syncRecordOrder();
    }
    recordIndex_.insert(key, owned);
    return true;
}

void DeskBoxList::attachRecord(QListWidgetItem *item, BoxGridItem *record)
{
    item->setData(Qt::UserRole, QVariant::fromValue<qulonglong>(idOfRecord_.value(record)));
}

void DeskBoxList::eraseRecord(BoxGridItem *record)
{
    // The id is read through idOfRecord_, so that entry has to go second. The vector and the key
    // index are not touched here; the caller must take the pointer out of both, or they keep a
    // dangling one.
    recordById_.remove(idOfRecord_.value(record));
    idOfRecord_.remove(record);
    delete record;
}

BoxGridItem *DeskBoxList::recordOf(const QListWidgetItem *item) const
{
    if (!item) {
        return nullptr;
    }
    const QVariant value = item->data(Qt::UserRole);
    bool ok = false;
    const quint64 id = value.toULongLong(&ok);
    // An item without a stored value makes the conversion fail, which gives null as an unknown id
    // does.
    return ok ? recordById_.value(id, nullptr) : nullptr;
}

BoxGridItem *listItemRecord(const QListWidgetItem *item)
{
    const auto *list = item ? qobject_cast<const DeskBoxList *>(item->listWidget()) : nullptr;
    return list ? list->recordOf(item) : nullptr;
}

QStringList DeskBoxList::selectedPaths() const
{
    QStringList paths;
    for (const QListWidgetItem *item : selectedItems()) {
        // Rows without a record are skipped, so the result can be shorter than the selection.
        if (const BoxGridItem *record = recordOf(item)) {
            paths << record->path;
        }
    }
    return paths;
}

void DeskBoxList::resizeEvent(QResizeEvent *event)
{
    // The grid is recomputed first, so the base class handles the resize with the new cell width;
    // the hint follows last, once the viewport has its new size.
    applyView(false);
    QListWidget::resizeEvent(event);
    hintLabel_->setGeometry(0, 0, viewport()->width(), viewport()->height());
}

int DeskBoxList::applySearch(const QString &text)
{
    searchText_ = text.trimmed();
    int matches = 0;
    for (int row = 0; row < count(); ++row) {
        QListWidgetItem *it = item(row);
        bool match = searchText_.isEmpty();
        if (!match) {
            // During a search a row without a record never matches and is hidden; with an empty
            // text it is shown like the others.
            if (const BoxGridItem *record = recordOf(it)) {
                match = record->name.contains(searchText_, Qt::CaseInsensitive) ||
                        QFileInfo(record->path).fileName().contains(searchText_, Qt::CaseInsensitive);
            }
        }
        // The two are equal exactly when the row's state is wrong: hidden though it matches, or
        // shown though it does not. Other rows are left alone, which spares the view needless
        // layout work.
        if (it->isHidden() == match) {
            it->setHidden(!match);
        }
        matches += match ? 1 : 0;
    }
    matchCount_ = searchText_.isEmpty() ? count() : matches;
    updateHintText();
    viewport()->update();
    return matchCount_;
}

void DeskBoxList::paintEvent(QPaintEvent *event)
{
    // Visibility is decided at each paint, so code that adds or removes rows need not show or hide
    // the hint itself.
    hintLabel_->setVisible(count() == 0 || (!searchText_.isEmpty() && matchCount_ == 0));
    QListWidget::paintEvent(event);
}

void DeskBoxList::updateHintText()
{
    if (hintLabel_) {
        // An empty tab keeps the drop hint even while a search text is set.
        const bool noMatch = !searchText_.isEmpty() && matchCount_ == 0 && count() > 0;
        hintLabel_->setText(noMatch ? tr("没有匹配的项") : tr("可拖动文件到当前格子 "));
    }
}

void DeskBoxList::setHintColour(const QColor &colour)
{
    if (hintLabel_) {
        hintLabel_->setStyleSheet(QStringLiteral("color:rgba(%1,%2,%3,%4);background:transparent;")
                                      .arg(colour.red())
                                      .arg(colour.green())
                                      .arg(colour.blue())
                                      .arg(colour.alpha()));
    }
}

void DeskBoxList::setItemTextColour(const QColor &colour)
{
    if (colour.isValid() && colour != itemTextColour_) {
        itemTextColour_ = colour;
        // The delegate asks for the colour on each paint, so a repaint is enough and no record is
        // laid out again.
        viewport()->update();
    }
}

void DeskBoxList::signalContentChanged()
{
    // The search stops at the nearest owner, so one change is announced once; a list without an
    // owner announces nothing.
    for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
        if (auto *owner = dynamic_cast<IBoxListOwner *>(w)) {
            owner->boxContentChanged();
            return;
        }
    }
}

void DeskBoxList::onClipboardChanged()
{
    // The cut state is asked for while painting and does not affect the geometry, so a repaint
    // without a new layout shows it.
    if (syncCutPathsFromClipboard()) {
        viewport()->update();
    }
}
