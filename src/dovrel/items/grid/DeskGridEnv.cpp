/*
 * Passes the grid's questions on to the settings store and the icon metrics, and holds the one
 * shared environment that callers get from deskGridEnv. The mutex guards only that pointer, not
 * calls made on the object.
 */
#include "dovrel/items/grid/DeskGridEnv.h"

#include "dovrel/core/data/DataConfig.h"
#include "dovrel/items/layout/DeskIconMetrics.h"

#include <mutex>

namespace {

const QString kAutoArrangeKey = QStringLiteral("desk/auto-arrange");

std::mutex g_envMutex;
std::shared_ptr<IDeskGridEnv> g_env;

} // namespace

int DefaultDeskGridEnv::DeskIconSize()
{
    return dataConfig()->GetDeskIconSize();
}

void DefaultDeskGridEnv::SetDeskIconSize(int size)
{
    dataConfig()->SetDeskIconSize(size);
}

bool DefaultDeskGridEnv::StoredAutoArrange(bool &on)
{
    CDataConfig *config = dataConfig();
    // A missing key returns false and leaves `on` unchanged, so the caller can tell "not stored"
    // from "off".
    if (!config->contains(kAutoArrangeKey)) {
        return false;
    }
    const QString text = config->value(kAutoArrangeKey).toString().trimmed().toLower();
    on = text == QLatin1String("true") || text == QLatin1String("1");
    return true;
}

void DefaultDeskGridEnv::SetDeskAutoArrange(bool on)
{
    dataConfig()->SetDeskAutoArrange(on);
}

QSize DefaultDeskGridEnv::CellSize(double primaryScale, int iconSize)
{
    return DeskIconMetrics::instance().CellSize(primaryScale, iconSize);
}

void setDeskGridEnv(std::shared_ptr<IDeskGridEnv> env)
{
    std::lock_guard<std::mutex> lock(g_envMutex);
    g_env = std::move(env);
}

std::shared_ptr<IDeskGridEnv> deskGridEnv()
{
    std::lock_guard<std::mutex> lock(g_envMutex);
    // Created on first use, and again after a null was set. Callers share ownership, so replacing
    // the environment does not destroy one still in use.
    if (!g_env) {
        g_env = std::make_shared<DefaultDeskGridEnv>();
    }
    return g_env;
}
