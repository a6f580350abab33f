// Failures as clients see them: unexpected ones logged here, never sent.
#include "client_error.h"

#include "logging.h"

#include <QDebug>

namespace norvind::server {

firebase::FirebaseException clientError(const std::exception &error, const QString &request)
{
    const auto *known = dynamic_cast<const firebase::FirebaseException *>(&error);
    // A FirebaseException with any code but internal passes through as it is; an internal one
    // falls through, along with every other exception.
    if (known && known->code() != QLatin1String("internal"))
        return *known;
    // The exception's own text goes only to the log.
    qCWarning(lcServer).noquote() << request << "failed:" << error.what();
    return firebase::FirebaseException(QStringLiteral("internal"),
        QStringLiteral("The server could not complete the request. Try again later; if it keeps failing, "
                       "tell the server's administrator."));
}

} // namespace norvind::server
