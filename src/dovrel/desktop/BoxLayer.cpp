#include "dovrel/desktop/BoxLayer.h"

namespace {

DeskBoxLayerFactory g_boxFactory = nullptr;

// The box layer of a desktop made without boxes (the boxes library installs
// the real one): it holds no box, so nothing covers the grid and there is
// nothing to save.
class EmptyBoxLayer : public IDeskBoxLayer {
public:
    void saveBoxContent(bool, bool) override {}
    void saveBoxPositions(bool, bool) override {}
    bool isPointOnBox(const QRect &) override { return false; }
    void requestBoxPositions(const QString &) override {}
    void OnFileDeleted(const QString &) override {}
    int OnFileRenamed(const QString &, const QString &) override { return 0; }
    void updateIcon(const QString &, bool) override {}
    void updateAllIcons() override {}
    void collectKeys(QHash<QString, int> &) override {}
    void updateScale() override {}
};

} // namespace

void setDeskBoxLayerFactory(DeskBoxLayerFactory factory)
{
    g_boxFactory = factory;
}

std::shared_ptr<IDeskBoxLayer> createDeskBoxLayer(QWidget *hub)
{
    std::shared_ptr<IDeskBoxLayer> layer = g_boxFactory ? g_boxFactory(hub) : nullptr;
    return layer ? layer : std::make_shared<EmptyBoxLayer>();
}
