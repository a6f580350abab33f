// The application's route table and its one router.
#pragma once

#include <toolkit/router.h>

namespace norvind::app {

QVector<toolkit::Route> appRoutes();
// The router, made at first use; lives until exit.
toolkit::Router &goRouter();
// The page of the location the router starts at, without making the router.
QUrl startPage();

} // namespace norvind::app
