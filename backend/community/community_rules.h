// The document store's access rules for the community: who may read and write the forum, poems,
// cleanings, reports, user documents and daily documents, and what a created document must carry.
#pragma once

#include <firebase/store_hooks.h>

#include <QUrl>

#include <functional>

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

// Whether an address is a download address of the community's own object storage (its scheme may
// be other than https: the embedded storage hands out file: addresses inside its folder).
using RecordingLinkCheck = std::function<bool(const QUrl &link)>;

// True when the request is allowed. Administrators carry the verified claim "role" = "admin". A
// poem's recording link must be a public https address, or one the check accepts (none: no other).
bool communityAccessRuleFor(
    const firebase::AccessRequest &request, const RecordingLinkCheck &isRecordingLink);
// The rule accepting https recording links only.
bool communityAccessRule(const firebase::AccessRequest &request);
// The rule accepting the storage's own addresses too; the check runs on the store's worker thread.
firebase::AccessRule communityAccessRuleWith(RecordingLinkCheck isRecordingLink);

} // namespace norvind::backend::community
