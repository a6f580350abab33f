// The document store's access rules for the community: who may read and write the forum, poems,
// cleanings, reports, user documents and daily documents, and what a created document must carry.
#pragma once

#include <firebase/store_hooks.h>

namespace norvind::backend::community {

// The author address of anonymous reports; the application writes the same address (the default
// author address of a post), so the two must stay equal.
inline constexpr const char *kPlaceholderEmail = "anonymous@norvind.app";

// The caller's address when the identity service verified it, else empty: an unverified address may
// be anyone's.
QString verifiedAddress(const firebase::CallerIdentity &caller);
// True when value is the caller's verified address, compared exactly: the one test of authorship
// for the access rules and the callables.
bool isCallersAddress(const firebase::CallerIdentity &caller, const QVariant &value);

// The forum's one language: posts live under "questions"/<it>/"hattarsh".
inline constexpr const char *kForumLanguage = "chechen";

// True when the request is allowed. Administrators carry the verified claim "role" = "admin".
bool communityAccessRule(const firebase::AccessRequest &request);

} // namespace norvind::backend::community
