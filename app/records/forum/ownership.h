// Who may act on a forum post, comment or reply as its author.
#pragma once

#include <QString>

namespace norvind::app {

// True when both addresses are set and equal as the backend compares them (exactly), so the view
// offers an author's actions only where the backend allows them. Content without an author address
// belongs to nobody, not to every signed-out user.
bool isSameAuthor(const QString &signedInEmail, const QString &authorEmail);
// Administrators may delete everything, authors their own content.
bool canDeleteContent(bool isAdmin, const QString &signedInEmail, const QString &authorEmail);

} // namespace norvind::app
