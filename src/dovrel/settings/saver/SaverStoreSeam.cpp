#include "dovrel/settings/saver/SaverStoreSeam.h"

#include "dovrel/core/data/DataRoot.h"
#include "dovrel/core/seams/SeamLog.h"
#include "platform/process/Process.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QPointer>
#include <QTimer>

namespace seam_saver_store {

namespace {

QString notAvailable()
{
    return QCoreApplication::translate("DeskSettingsDlg", "在线屏保暂不可用");
}

QString standInLocateProgram()
{
    const QString name = QString::fromStdString(platform::programFileName(platform::Program::Saver));
    const QDir here(QCoreApplication::applicationDirPath());
    const QStringList candidates{here.filePath(name), here.filePath(QStringLiteral("Glimra/") + name),
                                 here.filePath(QStringLiteral("../Glimra/") + name)};
    for (const QString &candidate : candidates) {
        const QFileInfo info(candidate);
        if (info.isFile() && info.isExecutable()) {
            return QDir::cleanPath(info.absoluteFilePath());
        }
    }
    return QString();
}

QString standInFileVersion(const QString &program)
{
    logSeamCall(QStringLiteral("[seam] saver_store::fileVersion %1").arg(program));
    return QString();
}

bool standInFetchVersion(ProgramVersion &, QString *error)
{
    logSeamCall(QStringLiteral("[seam] saver_store::fetchProgramVersion"));
    if (error) {
        *error = notAvailable();
    }
    return false;
}

bool standInUpdateProgram(const QString &program, const ProgramVersion &, QString *error)
{
    logSeamCall(QStringLiteral("[seam] saver_store::updateProgram %1").arg(program));
    if (error) {
        *error = notAvailable();
    }
    return false;
}

StoreFactory &storeFactory()
{
    static StoreFactory factory;
    return factory;
}

} // namespace

bool Preset::isDownloaded() const
{
    const QDir dir(presetDir(*this));
    if (id.isEmpty() || !dir.exists()) {
        return false;
    }
    for (const PresetFile &file : files) {
        const QFileInfo info(dir.filePath(file.path));
        if (!info.isFile() || (file.size > 0 && info.size() != file.size)) {
            return false;
        }
    }
    return QFileInfo(dir.filePath(entry.isEmpty() ? QStringLiteral("index.html") : entry)).isFile();
}

QString presetDir(const Preset &preset)
{
    return dataRoot() + QStringLiteral("/Glimra/") + preset.id;
}

QString coverPath(const Preset &preset)
{
    return dataRoot() + QStringLiteral("/Glimra/covers/") + preset.id + QStringLiteral(".png");
}

QPixmap makeNoCoverPixmap(const QSize &size)
{
    QPixmap pixmap(size);
    pixmap.fill(QColor(0xEE, 0xF1, 0xF6));
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(QColor(0xAA, 0xB2, 0xC0));
    p.drawText(pixmap.rect(), Qt::AlignCenter, QCoreApplication::translate("DeskSettingsDlg", "暂无封面"));
    return pixmap;
}

Store::Store()
    : cancel_(std::make_shared<std::atomic_bool>(false))
{
}

Store::~Store()
{
    cancel_->store(true);
}

void Store::listPresets(ListDone done)
{
    logSeamCall(QStringLiteral("[seam] saver_store::Store::listPresets"));
    QTimer::singleShot(0, this, [done] { done(false, {}, notAvailable()); });
}

void Store::downloadPreset(const Preset &preset, Progress, Done done)
{
    logSeamCall(QStringLiteral("[seam] saver_store::Store::downloadPreset %1").arg(preset.id));
    QTimer::singleShot(0, this, [done] { done(false, notAvailable()); });
}

ProgramAccess &programAccess()
{
    static ProgramAccess access{&standInLocateProgram, &standInFileVersion, &standInFetchVersion,
                                &standInUpdateProgram};
    return access;
}

void resetProgramAccess()
{
    programAccess() = ProgramAccess{&standInLocateProgram, &standInFileVersion, &standInFetchVersion,
                                    &standInUpdateProgram};
}

void setStoreFactory(StoreFactory factory)
{
    storeFactory() = std::move(factory);
}

Store *createStore()
{
    if (storeFactory()) {
        return storeFactory()();
    }
    return new Store;
}

} // namespace seam_saver_store
