#include "core/AppContext.h"

#include <QtGlobal>

// The artwork is compiled into a static library, whose resource initialiser the linker would drop
// unless something calls it.
static void InitArtwork()
{
    Q_INIT_RESOURCE(resources);
}

namespace nembra {

AppContext::AppContext(const Platform& platform) : platform(platform)
{
    InitArtwork();
}

} // namespace nembra
