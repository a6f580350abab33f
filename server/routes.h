// The handlers of the protocol's HTTP routes (server/README.md), one file per area; the route table
// of http_api.cpp names them.
#pragma once

#include "route_support.h"

#include <qcoro/qcorotask.h>

namespace norvind::server {

// POST /v1/auth/<action>
QCoro::Task<HttpReply> identityRoute(Services &s, Call call);
// POST /v1/documents/<action>
QCoro::Task<HttpReply> documentsRoute(Services &s, Call call);
// POST /v1/functions/<region>/<name>
QCoro::Task<HttpReply> functionRoute(Services &s, Call call);
// POST /v1/storage/url, PUT and DELETE /v1/storage/o/<path>, GET /v1/storage/download/<path>
QCoro::Task<HttpReply> downloadUrlRoute(Services &s, Call call);
QCoro::Task<HttpReply> uploadRoute(Services &s, Call call);
QCoro::Task<HttpReply> deleteObjectRoute(Services &s, Call call);
QCoro::Task<HttpReply> downloadRoute(Services &s, Call call);

} // namespace norvind::server
