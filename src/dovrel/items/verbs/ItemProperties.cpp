/*
 * Shows what is known about one or more items, either by asking the file manager over D-Bus or in
 * a dialog built here. The dialog fills its rows from file metadata first, then starts a worker
 * thread when folders or several items have to be added up. The worker touches no widget: it posts
 * its total to the GUI thread, which stores it and rewrites the size row. A cancel flag shared by
 * dialog and worker lets the dialog close without waiting for the walk.
 */
#include "dovrel/items/verbs/ItemProperties.h"

#include "platform/gui/shell/DesktopNotices.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QCoreApplication>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLocale>
#include <QMimeDatabase>
#include <QPointer>
#include <QPushButton>
#include <QThread>
#include <QUrl>
#include <QVBoxLayout>

#include <sys/stat.h>

namespace {

const char kFileManager[] = "org.freedesktop.FileManager1";

// Under 1 KB the size is said once, in bytes; above it the rounded size
// comes first and the exact count of bytes follows. Every unit comes from our
// own texts, so it follows the interface language.
QString sizeText(qint64 bytes)
{
    const QString exact = bytes == 1 ? ItemPropertiesDialog::tr("1 字节")
                                     : ItemPropertiesDialog::tr("%1 字节").arg(QLocale().toString(bytes));
    if (bytes < 1024) {
        return exact;
    }
    return ItemPropertiesDialog::tr("%1（%2）").arg(QLocale().formattedDataSize(bytes), exact);
}

QString timeText(const QDateTime &time)
{
    // An invalid time is normal for some files, for example a creation time that the file system
    // does not record.
    return time.isValid() ? time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : ItemPropertiesDialog::tr("不可用");
}

QString permissionText(const QString &path)
{
    // stat follows links, so a link shows the permissions of its target, and a dangling link ends
    // in the "不可用" branch.
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        return ItemPropertiesDialog::tr("不可用");
    }
    const mode_t m = st.st_mode;
    const char bits[] = "rwxrwxrwx";
    QString text;
    // The mask starts at the owner's read bit and moves right one bit per letter, so mode 0640
    // gives "rw-r-----".
    for (int i = 0; i < 9; ++i) {
        text += (m & (0400 >> i)) ? QLatin1Char(bits[i]) : QLatin1Char('-');
    }
    // The four octal digits keep the set-user-ID, set-group-ID and sticky bits, which the nine
    // letters leave out: a folder of mode 1777 reads "rwxrwxrwx（1777）".
    return ItemPropertiesDialog::tr("%1（%2）").arg(text, QStringLiteral("%1").arg(m & 07777, 4, 8, QLatin1Char('0')));
}

QString typeText(const QFileInfo &info)
{
    // Must come before the folder test: isDir follows links, so a link to a folder would otherwise
    // be called a folder.
    if (info.isSymLink()) {
        return ItemPropertiesDialog::tr("符号链接");
    }
    if (info.isDir()) {
        return ItemPropertiesDialog::tr("文件夹");
    }
    const QMimeType type = QMimeDatabase().mimeTypeForFile(info);
    return type.comment().isEmpty() ? type.name()
                                    : ItemPropertiesDialog::tr("%1（%2）").arg(type.comment(), type.name());
}

QString ownerText(const QFileInfo &info)
{
    // An id without an entry in the user or group database has no name, so its number is shown
    // instead.
    const QString owner = info.owner().isEmpty() ? QString::number(info.ownerId()) : info.owner();
    const QString group = info.group().isEmpty() ? QString::number(info.groupId()) : info.group();
    return owner + QLatin1Char(':') + group;
}

// True when the service is running or the bus can start it on demand. A query that fails yields
// false or an empty list, so it counts as no file manager and our dialog is used.
bool fileManagerAnswers(QDBusConnection &bus)
{
    if (!bus.isConnected() || !bus.interface()) {
        return false;
    }
    const QString service = QString::fromLatin1(kFileManager);
    return bus.interface()->isServiceRegistered(service).value() ||
           bus.interface()->activatableServiceNames().value().contains(service);
}

} // namespace

// A link counts as one file of zero bytes. A folder holding a 100-byte file, an empty subfolder
// and a link gives 2 folders, 2 files and 100 bytes. Runs on the worker thread, so it must stay
// free of GUI objects.
TreeCount countItems(const QStringList &paths, const std::atomic<bool> &cancel)
{
    TreeCount count;
    for (const QString &path : paths) {
        const QFileInfo top(path);
        if (top.isDir() && !top.isSymLink()) {
            ++count.folders;
            // Hidden brings in dot files, and System brings in dangling links and special files.
            // FollowSymlinks is left out, so linked folders are not entered and a link back to a
            // parent cannot make the walk endless.
            QDirIterator it(path, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                            QDirIterator::Subdirectories);
            while (it.hasNext() && !cancel.load()) {
                it.next();
                const QFileInfo info = it.fileInfo();
                if (info.isDir() && !info.isSymLink()) {
                    ++count.folders;
                } else {
                    ++count.files;
                    // size() would report the link's target, which may lie outside the tree or be
                    // counted already.
                    count.bytes += info.isSymLink() ? 0 : info.size();
                }
            }
        } else {
            ++count.files;
            count.bytes += top.isSymLink() ? 0 : top.size();
        }
        // The flag ended only the inner walk; this keeps the remaining items from being started.
        if (cancel.load()) {
            break;
        }
    }
    return count;
}

ItemPropertiesDialog::ItemPropertiesDialog(const QStringList &paths, QWidget *parent)
    : QDialog(parent), paths_(paths), cancel_(std::make_shared<std::atomic<bool>>(false))
{
    setObjectName(QStringLiteral("ItemPropertiesDialog"));
    // Closing deletes the dialog, so it must live on the heap, and whoever keeps a pointer to it
    // needs a QPointer.
    setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(this);
    form_ = new QFormLayout;
    form_->setLabelAlignment(Qt::AlignRight);
    layout->addLayout(form_);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setText(tr("关闭"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    layout->addWidget(buttons);

    fillRows();
    startCount();
}

ItemPropertiesDialog::~ItemPropertiesDialog()
{
    // The worker holds its own reference to the flag, so it can still read it after the dialog is
    // gone. Nothing waits for the thread here.
    cancel_->store(true);
}

void ItemPropertiesDialog::fillRows()
{
    if (paths_.size() == 1) {
        const QFileInfo info(paths_.first());
        setWindowTitle(tr("“%1”的属性").arg(info.fileName()));
        setRow(QStringLiteral("name"), tr("名称："), info.fileName());
        setRow(QStringLiteral("type"), tr("类型："), typeText(info));
        if (info.isSymLink()) {
            const QString target = info.symLinkTarget();
            setRow(QStringLiteral("target"), tr("链接目标："),
                   QFileInfo::exists(target) ? target : tr("%1（目标不存在）").arg(target));
        }
        setRow(QStringLiteral("location"), tr("位置："), QDir::toNativeSeparators(info.absolutePath()));
        setRow(QStringLiteral("size"), tr("大小："), sizeRowText());
        setRow(QStringLiteral("created"), tr("创建时间："), timeText(info.birthTime()));
        setRow(QStringLiteral("modified"), tr("修改时间："), timeText(info.lastModified()));
        setRow(QStringLiteral("accessed"), tr("访问时间："), timeText(info.lastRead()));
        setRow(QStringLiteral("owner"), tr("所有者："), ownerText(info));
        setRow(QStringLiteral("permissions"), tr("权限："), permissionText(info.absoluteFilePath()));
    } else {
        setWindowTitle(tr("%1 个项目的属性").arg(paths_.size()));
        setRow(QStringLiteral("name"), tr("名称："), tr("%1 个项目").arg(paths_.size()));
        // The folder shown is that of the first item.
        setRow(QStringLiteral("location"), tr("位置："),
               QDir::toNativeSeparators(QFileInfo(paths_.value(0)).absolutePath()));
        setRow(QStringLiteral("size"), tr("大小："), sizeRowText());
    }
}

// The test for a single file or link must match the one in startCount. If they differed, the row
// could stay at "正在计算…" with no count on its way.
QString ItemPropertiesDialog::sizeRowText() const
{
    const QFileInfo first(paths_.value(0));
    if (paths_.size() == 1 && (!first.isDir() || first.isSymLink())) {
        return sizeText(first.isSymLink() ? 0 : first.size());
    }
    if (!counted_) {
        return tr("正在计算…");
    }
    return tr("%1，%2 个文件，%3 个文件夹")
        .arg(sizeText(counted_->bytes))
        .arg(QLocale().toString(counted_->files))
        .arg(QLocale().toString(counted_->folders));
}

void ItemPropertiesDialog::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    // form_ is null until the constructor has made the layout, so an earlier event is ignored.
    if (event->type() == QEvent::LanguageChange && form_) {
        fillRows(); // every label and value again, the count kept
        if (auto *buttons = findChild<QDialogButtonBox *>()) {
            buttons->button(QDialogButtonBox::Close)->setText(tr("关闭"));
        }
    }
}

void ItemPropertiesDialog::setRow(const QString &key, const QString &label, const QString &text)
{
    // Rows are found by their untranslated key, so a second call after a language change updates
    // the same labels instead of adding a row.
    if (QLabel *value = rows_.value(key)) {
        value->setText(text);
        if (auto *name = qobject_cast<QLabel *>(form_->labelForField(value))) {
            name->setText(label);
        }
        return;
    }
    auto *value = new QLabel(text, this);
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Names and paths may be long and wrap; the other rows are short phrases
    // that a wrap would cut inside a word (Chinese text may break between
    // any two characters), so they stay on one line and the dialog widens.
    const bool freeText = key == QLatin1String("name") || key == QLatin1String("location") ||
                          key == QLatin1String("target");
    value->setWordWrap(freeText);
    value->setMinimumWidth(280);
    form_->addRow(label, value);
    rows_.insert(key, value);
}

QString ItemPropertiesDialog::rowText(const QString &row) const
{
    const QLabel *label = rows_.value(row);
    return label ? label->text() : QString();
}

void ItemPropertiesDialog::startCount()
{
    const QFileInfo first(paths_.value(0));
    if (paths_.size() == 1 && (!first.isDir() || first.isSymLink())) {
        // Nothing is counted here and sizeCounted is not emitted, so a caller should look at
        // sizeDone() before waiting for the signal.
        sizeDone_ = true;
        return;
    }
    QPointer<ItemPropertiesDialog> self(this);
    const QStringList paths = paths_;
    std::shared_ptr<std::atomic<bool>> cancel = cancel_;
    // Works on copies of the paths and the flag. The guarded pointer is only passed along here and
    // is first tested on the GUI thread.
    QThread *thread = QThread::create([self, paths, cancel] {
        TreeCount count = countItems(paths, *cancel);
        // A folder with two subfolders is counted as 3 and shown as 2. The test for more than zero
        // keeps a folder that vanished before the walk from giving -1.
        if (paths.size() == 1 && count.folders > 0) {
            // One folder's properties tell what it holds, not the folder itself.
            --count.folders;
        }
        if (cancel->load()) {
            return;
        }
        // Posted to the application object, because the dialog may be destroyed while the worker
        // runs. The check and the use of self then both happen on the GUI thread, where the dialog
        // is deleted, so it cannot vanish between them.
        QMetaObject::invokeMethod(
            qApp,
            [self, count] {
                if (!self) {
                    return;
                }
                // The count is stored first because sizeRowText reads it, and sizeDone_ is set
                // before the signal so that its receivers see a finished state.
                self->counted_ = count;
                self->rows_.value(QStringLiteral("size"))->setText(self->sizeRowText());
                self->sizeDone_ = true;
                emit self->sizeCounted();
            },
            Qt::QueuedConnection);
    });
    // The thread has no parent, so this connection is what frees it.
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start(QThread::LowPriority);
}

ItemPropertiesDialog *showItemProperties(const QStringList &paths, QWidget *parent)
{
    QDBusConnection bus = platform::userSessionBus();
    return showItemProperties(paths, parent, bus);
}

ItemPropertiesDialog *showItemProperties(const QStringList &paths, QWidget *parent, QDBusConnection &bus)
{
    if (paths.isEmpty()) {
        return nullptr;
    }
    // Captures by value, since it may run after this function has returned, when the D-Bus reply
    // arrives. Copies of the lambda share the static pointer, so the one-window rule holds across
    // calls.
    auto openOurs = [paths, parent]() -> ItemPropertiesDialog * {
        // One properties window at a time: the next item's takes the place
        // of the one open, rather than stacking over it.
        static QPointer<ItemPropertiesDialog> open;
        QPoint place;
        const bool replacing = open && open->isVisible();
        if (replacing) {
            // The position is read before close(), and the new window is moved there before it is
            // shown.
            place = open->pos();
            open->close();
        }
        auto *dialog = new ItemPropertiesDialog(paths, parent);
        dialog->setWindowFlag(Qt::Window);
        if (replacing) {
            dialog->move(place);
        }
        open = dialog;
        dialog->show();
        // It takes the keyboard at once: Escape closes it without a click first.
        dialog->raise();
        dialog->activateWindow();
        return dialog;
    };
    if (!fileManagerAnswers(bus)) {
        return openOurs();
    }
    QStringList uris;
    for (const QString &path : paths) {
        uris << QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded);
    }
    const QString service = QString::fromLatin1(kFileManager);
    QDBusMessage call = QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/FileManager1"),
                                                       service, QStringLiteral("ShowItemProperties"));
    call << uris << QString();
    // Asynchronous, so the GUI does not wait for the file manager to start or answer. The watcher
    // has no parent and is deleted by its own handler, on success as well as on error.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
    QPointer<QWidget> guard(parent);
    // A null guard alone could mean either no parent was given or the parent has since been
    // destroyed. Only the second must stop the fallback, as openOurs still holds the raw pointer.
    const bool hadParent = parent != nullptr;
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [openOurs, guard, hadParent](QDBusPendingCallWatcher *done) {
        // The file manager refused: our dialog after all.
        if (done->isError() && (!hadParent || guard)) {
            openOurs();
        }
        done->deleteLater();
    });
    // Null even if the fallback dialog opens later; the caller gets no pointer to that one.
    return nullptr;
}
