#include "forum/model/ownership.h"

namespace norvind::app {

bool isSameAuthor(const QString &signedInEmail, const QString &authorEmail)
{
    return !signedInEmail.isEmpty() && !authorEmail.isEmpty()
        && signedInEmail.compare(authorEmail, Qt::CaseInsensitive) == 0;
}

bool canDeleteContent(bool isAdmin, const QString &signedInEmail, const QString &authorEmail)
{
    return isAdmin || isSameAuthor(signedInEmail, authorEmail);
}

} // namespace norvind::app
