// The two entry points the engine calls: the registration of the platform implementations, then main.
#include "base/app_main.h"

#include <engine/engine.h>

extern "C" {

Q_DECL_EXPORT void norvind_register_platform_implementations(norvind::engine::Engine *engine)
{
    norvind::app::registerPlatformImplementations(engine);
}

Q_DECL_EXPORT void norvind_entry_main(norvind::engine::Engine *engine, const QStringList *)
{
    // The entry-point arguments are not read by the application.
    norvind::app::startMain(engine);
}
}
