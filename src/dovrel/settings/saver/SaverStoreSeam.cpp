/*
 * Gives the screen-saver page its own record types and store object, and passes the work on to
 * saver_store. Store converts each preset on the way in or out and creates the underlying
 * catalogue on the first call that needs it. The program operations sit in a replaceable table and
 * the store in a replaceable factory. Preset::isDownloaded judges an install purely by the files
 * on disk.
 */
#include "dovrel/settings/saver/SaverStoreSeam.h"

#include "dovrel/core/data/DataRoot.h"
#include "dovrel/settings/stores/SaverProgramUpdate.h"
#include "dovrel/settings/stores/SaverStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QPointer>
#include <QTimer>

namespace seam_saver_store {

namespace {

// The page's records and the store's have the same fields.
template <class Out, class OutFile, class In>
Out convertPreset(const In &in)
{
    Out out;
    out.id = in.id;
    out.name = in.name;
    out.desc = in.desc;
    out.version = in.version;
    out.entry = in.entry;
    out.cover = in.cover;
    for (const auto &file : in.files) {
        out.files.append(OutFile{file.path, file.size, file.sha256});
    }
    return out;
}

Preset pageRecord(const saver_store::Preset &in)
{
    return convertPreset<Preset, PresetFile>(in);
}

saver_store::Preset storeRecord(const Preset &in)
{
    return convertPreset<saver_store::Preset, saver_store::PresetFile>(in);
}

// Adapts the record type and the reference parameter to the store's pointer form. `out` is
// overwritten even when the fetch fails, so callers must go by the result.
bool realFetchVersion(ProgramVersion &out, QString *error)
{
    saver_store::ProgramVersion version;
    const bool ok = saver_store::fetchProgramVersion(&version, error);
    out = ProgramVersion{version.version, version.size, version.sha256};
    return ok;
}

bool realUpdateProgram(const QString &program, const ProgramVersion &offer, QString *error)
{
    return saver_store::updateProgram(program, saver_store::ProgramVersion{offer.version, offer.size, offer.sha256},
                                      error);
}

ProgramAccess realProgramAccess()
{
    return ProgramAccess{&saver_store::findSaverProgram, &saver_store::programFileVersion, &realFetchVersion,
                         &realUpdateProgram};
}

StoreFactory &storeFactory()
{
    static StoreFactory factory;
    return factory;
}

} // namespace

// An empty id is refused because presetDir would then name the parent of all presets. Sizes are
// compared only when listed as positive, and hashes are not checked, so a changed file of the same
// length still counts as downloaded.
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
    // Runs before the members are destroyed, so the flag is already raised when store_ goes.
    cancel_->store(true);
}

void Store::listPresets(ListDone done)
{
    if (!store_) {
        store_ = std::make_unique<saver_store::Store>();
    }
    // The callback captures only `done`, not this object, so it does not depend on this Store
    // still being there. The records are converted on failure too, and `done` may be empty.
    store_->fetchPresets([done](bool ok, const QVector<saver_store::Preset> &presets, const QString &error) {
        QVector<Preset> records;
        for (const saver_store::Preset &preset : presets) {
            records.append(pageRecord(preset));
        }
        if (done) {
            done(ok, records, error);
        }
    });
}

void Store::downloadPreset(const Preset &preset, Progress progress, Done done)
{
    if (!store_) {
        store_ = std::make_unique<saver_store::Store>();
    }
    store_->downloadPreset(storeRecord(preset), std::move(progress), std::move(done));
}

ProgramAccess &programAccess()
{
    static ProgramAccess access = realProgramAccess();
    return access;
}

void resetProgramAccess()
{
    programAccess() = realProgramAccess();
}

// Affects later createStore calls only; stores already made stay as they are.
void setStoreFactory(StoreFactory factory)
{
    storeFactory() = std::move(factory);
}

// The default store is made without a parent, so the caller has to own or delete it.
Store *createStore()
{
    if (storeFactory()) {
        return storeFactory()();
    }
    return new Store;
}

} // namespace seam_saver_store
