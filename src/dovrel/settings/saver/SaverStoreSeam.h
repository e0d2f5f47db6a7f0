#pragma once
// What the screen-saver page needs of the online screen-saver store and of the
// screen-saver program beside us: the preset record, the preset and cover
// folders, the catalogue object and the program's version and update, each
// replaceable for tests. By default they run the online store
// (dovrel/settings/stores).
#include <QObject>
#include <QPixmap>
#include <QString>
#include <QVector>

#include <atomic>
#include <functional>
#include <memory>

namespace saver_store {
class Store;
}

namespace seam_saver_store {

struct PresetFile {
    QString path;
    qint64 size = 0;
    QString sha256;
};

struct Preset {
    QString id;
    QString name;
    QString desc;
    QString version;
    QString entry = QStringLiteral("index.html");
    QString cover;
    QVector<PresetFile> files;

    // The preset folder exists, every listed file is there (with its listed
    // size when that is positive) and so is the entry file.
    bool isDownloaded() const;
};

// The online version record of the screen-saver program.
struct ProgramVersion {
    QString version;
    qint64 size = 0;
    QString sha256;
};

// <data folder>/Glimra/<id>.
QString presetDir(const Preset &preset);
// <data folder>/Glimra/covers/<id>.png.
QString coverPath(const Preset &preset);

// The settings centre's cover placeholder: #EEF1F6 with "暂无封面" centred.
QPixmap makeNoCoverPixmap(const QSize &size);

// The online catalogue. Deleting it raises the shared cancel flag so that
// its workers drop their results. Callbacks run on the GUI thread.
class Store : public QObject {
public:
    using ListDone = std::function<void(bool ok, const QVector<Preset> &presets, const QString &error)>;
    using Progress = std::function<void(int done, int total)>;
    using Done = std::function<void(bool ok, const QString &error)>;

    Store();
    ~Store() override;

    virtual void listPresets(ListDone done);
    virtual void downloadPreset(const Preset &preset, Progress progress, Done done);

protected:
    std::shared_ptr<std::atomic_bool> cancel_;

private:
    std::unique_ptr<saver_store::Store> store_; // the online catalogue, made on first use
};

// The program operations the page calls; each one replaceable (tests).
struct ProgramAccess {
    // The screen-saver program beside the desktop program or in a "Glimra"
    // folder beside or above it; "" when none.
    std::function<QString()> locateProgram;
    // The program's version as four dotted numbers; "" when it has none.
    std::function<QString(const QString &program)> fileVersion;
    // Fetches the online version record (worker thread).
    std::function<bool(ProgramVersion &out, QString *error)> fetchProgramVersion;
    // Downloads the program, checks it and puts it in place (worker thread).
    std::function<bool(const QString &program, const ProgramVersion &version, QString *error)> updateProgram;
};

ProgramAccess &programAccess();
// Puts the stand-ins back.
void resetProgramAccess();

// How the page makes its store; tests give their own. nullptr restores the stand-in.
using StoreFactory = std::function<Store *()>;
void setStoreFactory(StoreFactory factory);
Store *createStore();

} // namespace seam_saver_store
