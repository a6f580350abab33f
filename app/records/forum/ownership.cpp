/*
 * Compares the signed-in user with the author of a piece of content.
 */
#include "records/forum/ownership.h"

#include <firebase/identity.h>

namespace norvind::app {

bool isSameAuthor(const QString &signedInEmail, const QString &authorEmail)
{
    return firebase::isSameAddress(signedInEmail, authorEmail);
}

bool canDeleteContent(bool isAdmin, const QString &signedInEmail, const QString &authorEmail)
{
    return isAdmin || isSameAuthor(signedInEmail, authorEmail);
}

} // namespace norvind::app
