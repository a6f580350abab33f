// The application's route table and its one router.
#pragma once

#include <toolkit/router.h>

namespace norvind::app {

QVector<toolkit::Route> appRoutes();
// The router, made at first use; lives until exit.
toolkit::Router &goRouter();

} // namespace norvind::app
