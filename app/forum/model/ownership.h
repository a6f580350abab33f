// Who may act on a forum post, comment or reply as its author.
#pragma once

#include <QString>

namespace norvind::app {

// True when both addresses are set and equal ignoring case: content without an author address
// belongs to nobody, not to every signed-out user.
bool isSameAuthor(const QString &signedInEmail, const QString &authorEmail);
// Administrators may delete everything, authors their own content.
bool canDeleteContent(bool isAdmin, const QString &signedInEmail, const QString &authorEmail);

} // namespace norvind::app
