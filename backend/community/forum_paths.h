// Where the forum's posts live: the one definition of the path the community's rules, triggers and
// callables guard and the application writes and reads. Names only, so that the application may
// include it without reaching the backend (it links nothing).
#pragma once

#include <QString>

namespace norvind::backend::community {

// The forum's one language: posts live under "questions"/<it>/"hattarsh".
inline constexpr const char *kForumLanguage = "chechen";

// The forum posts' collection, "questions"/<kForumLanguage>/"hattarsh".
inline QString forumPostsPath()
{
    return QStringLiteral("questions/%1/hattarsh").arg(QLatin1String(kForumLanguage));
}

} // namespace norvind::backend::community
