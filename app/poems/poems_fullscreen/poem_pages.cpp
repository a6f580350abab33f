/*
 * Pushes the full-screen list page at the given start index, with the filter passed to QML as a
 * plain int.
 */
#include "poems/poems_fullscreen/poem_pages.h"

#include "core/qml_files.h"
#include "routes/app_router.h"

namespace norvind::app {

void PoemPages::openFullScreen(int startIndex, PoemBlocBridge::Filter filter)
{
    goRouter().pushPage(qmlFileUrl(QLatin1String("Norvind/Poems/poems_fullscreen/PoemsFullScreenList.qml")),
        { { QStringLiteral("currentIndex"), startIndex }, { QStringLiteral("filter"), int(filter) } });
}

} // namespace norvind::app
