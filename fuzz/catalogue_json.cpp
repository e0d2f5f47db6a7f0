// The index documents of the two online catalogues (screen-saver presets and
// themes) as the settings centre reads what the server sends, with the paths
// and ids each entry names checked as an install checks them.
#include "FuzzSupport.h"

#include "dovrel/settings/stores/CatalogueStore.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    dvfuzz::ensureCoreApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace catalogue;
    const QByteArray document(reinterpret_cast<const char *>(data), int(size));
    for (const CatalogueKind *kind : {&saverKind(), &themeKind()}) {
        QJsonObject object;
        QString why;
        readJsonObject(*kind, document, &object, &why);
        QVector<CatalogueEntry> entries;
        QString error;
        if (!parseIndex(*kind, document, &entries, &error)) {
            continue;
        }
        for (const CatalogueEntry &entry : entries) {
            isSafeStoreId(entry.id);
            isSafeStorePath(entry.entry);
            coverUrl(*kind, entry);
            for (const CatalogueFile &file : entry.files) {
                isSafeStorePath(file.path);
                fileUrl(*kind, entry.id, file.path);
            }
        }
    }
    return 0;
}
