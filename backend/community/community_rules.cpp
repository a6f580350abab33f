// The community's access rules. Reads need a signed-in caller; pending poems and unreviewed
// cleanings are for administrators only. A created post, comment, reply, report, cleaning or poem
// must name the caller as its author, start with zero counters and unapproved or unreviewed, and
// carry only its known fields. Deletions of forum content, likes of poems, favourites and counters
// are the backend's (callables and triggers), never a client's.
#include "community_rules.h"

#include <QSet>

namespace norvind::backend::community {

namespace {

using firebase::AccessRequest;
using Kind = AccessRequest::Kind;

bool signedIn(const AccessRequest &r)
{
    return r.caller && !r.caller->uid.isEmpty();
}
bool isAdmin(const AccessRequest &r)
{
    return signedIn(r) && r.caller->isAdmin();
}

bool isText(const QVariant &v)
{
    return v.typeId() == QMetaType::QString;
}
bool isNonEmptyText(const QVariant &v)
{
    return isText(v) && !v.toString().isEmpty();
}
bool isNull(const QVariant &v)
{
    return v.typeId() == QMetaType::Nullptr || !v.isValid();
}
bool isTextOrNull(const QVariant &v)
{
    return isText(v) || isNull(v);
}
bool isTime(const QVariant &v)
{
    return v.typeId() == QMetaType::QDateTime;
}
bool isZero(const QVariant &v)
{
    return v.typeId() == QMetaType::LongLong && v.toLongLong() == 0;
}
bool isFalse(const QVariant &v)
{
    return v.typeId() == QMetaType::Bool && !v.toBool();
}

// The field holds the caller's verified address.
bool isCallerEmail(const AccessRequest &r, const QVariant &v)
{
    return signedIn(r) && isCallersAddress(*r.caller, v);
}

// The field holds the request's server time (written with a server time stamp).
bool isRequestTime(const AccessRequest &r, const QVariant &v)
{
    return isTime(v) && v.toDateTime() == r.time;
}

bool onlyKeys(const firebase::DocumentData &data, std::initializer_list<const char *> allowed)
{
    QSet<QString> keys;
    for (const char *key : allowed)
        keys.insert(QString::fromLatin1(key));
    for (auto it = data.cbegin(); it != data.cend(); ++it)
        if (!keys.contains(it.key()))
            return false;
    return true;
}

QVariant field(const firebase::DocumentData &data, const char *name)
{
    return data.value(QString::fromLatin1(name));
}

bool hasFilter(const AccessRequest &r, const char *name, const QVariant &value)
{
    for (const firebase::Query::Filter &filter : r.filters)
        if (filter.field == QLatin1String(name) && filter.value.typeId() == value.typeId()
            && filter.value == value)
            return true;
    return false;
}

bool changesOnly(const AccessRequest &r, std::initializer_list<const char *> fields)
{
    QSet<QString> allowed;
    for (const char *f : fields)
        allowed.insert(QString::fromLatin1(f));
    const QStringList changed = r.changedFields();
    for (const QString &f : changed)
        if (!allowed.contains(f))
            return false;
    return !changed.isEmpty();
}

// A comment or reply: the fields the application writes, with the caller as author.
bool validComment(const AccessRequest &r, bool isReply)
{
    const auto &d = r.data;
    const bool keysOk = isReply
        ? onlyKeys(d,
            { "author", "content", "authorEmail", "createdAt", "authorDeviceToken", "likes", "nbReplies",
                "responseToEmail" })
        : onlyKeys(d,
            { "author", "content", "authorEmail", "createdAt", "authorDeviceToken", "likes", "nbReplies" });
    return keysOk && isTextOrNull(field(d, "author")) && isNonEmptyText(field(d, "content"))
        && isCallerEmail(r, field(d, "authorEmail")) && isRequestTime(r, field(d, "createdAt"))
        && isTextOrNull(field(d, "authorDeviceToken")) && isZero(field(d, "likes"))
        && (!d.contains(QStringLiteral("nbReplies")) || isZero(field(d, "nbReplies")))
        && (!isReply || isText(field(d, "responseToEmail")));
}

bool postRule(const AccessRequest &r)
{
    const auto &d = r.data;
    switch (r.kind) {
    case Kind::Get:
    case Kind::List:
        return signedIn(r);
    case Kind::Create:
        return onlyKeys(d,
                   { "author", "createdAt", "content", "nbComments", "language", "authorEmail", "token",
                       "likes", "category" })
            && isNonEmptyText(field(d, "author")) && isRequestTime(r, field(d, "createdAt"))
            && isNonEmptyText(field(d, "content")) && isZero(field(d, "nbComments"))
            && isText(field(d, "language")) && isCallerEmail(r, field(d, "authorEmail"))
            && isTextOrNull(field(d, "token")) && isZero(field(d, "likes"))
            && (!d.contains(QStringLiteral("category")) || isText(field(d, "category")));
    case Kind::Update: {
        // Likes only, one step up or down.
        if (!signedIn(r) || !changesOnly(r, { "likes" }))
            return false;
        const QVariant before = field(r.resource, "likes");
        const QVariant after = field(d, "likes");
        if (after.typeId() != QMetaType::LongLong || before.typeId() != QMetaType::LongLong)
            return false;
        const qint64 step = after.toLongLong() - before.toLongLong();
        // A count never goes below zero: a lowering from 0 is refused.
        return (step == 1 || step == -1) && after.toLongLong() >= 0;
    }
    case Kind::Delete:
        return false;
    }
    return false;
}

// The document whose sub-collection holds the given document: a comment's post, a reply's comment.
QString parentDocument(const QString &path)
{
    return path.section(QLatin1Char('/'), 0, -3);
}

bool commentRule(const AccessRequest &r, bool isReply)
{
    switch (r.kind) {
    case Kind::Get:
    case Kind::List:
        return signedIn(r);
    case Kind::Create:
        // Nothing may answer a post or comment that is not there: it would count for no one to see.
        return validComment(r, isReply) && r.exists && r.exists(parentDocument(r.path));
    case Kind::Update:
    case Kind::Delete:
        return false;
    }
    return false;
}

bool forumReportRule(const AccessRequest &r)
{
    if (r.kind == Kind::Get || r.kind == Kind::List)
        return isAdmin(r);
    if (r.kind != Kind::Create)
        return false;
    const auto &d = r.data;
    const QVariant author = field(d, "authorEmail");
    // A report may come from a signed-out device: then it carries the placeholder address.
    const bool authorOk = signedIn(r)
        ? isCallerEmail(r, author)
        : isText(author) && author.toString() == QLatin1String(kPlaceholderEmail);
    // A post report names no comment; a comment report names its comment; a reply report names the
    // reply and the comment holding it.
    const QVariant commentId = field(d, "commentId");
    const QVariant parentId = field(d, "parentId");
    const bool targetOk = isNull(commentId)
        ? isNull(parentId)
        : isNonEmptyText(commentId) && (isNull(parentId) || isNonEmptyText(parentId));
    return onlyKeys(d,
               { "commentId", "parentId", "questionId", "language", "content", "authorEmail", "date",
                   "isReviewed", "deviceToken" })
        && targetOk && isNonEmptyText(field(d, "questionId")) && isText(field(d, "language"))
        && isText(field(d, "content")) && authorOk && isTime(field(d, "date"))
        && isFalse(field(d, "isReviewed")) && isTextOrNull(field(d, "deviceToken"));
}

bool userReportRule(const AccessRequest &r)
{
    if (r.kind == Kind::Get || r.kind == Kind::List)
        return isAdmin(r);
    return r.kind == Kind::Create && signedIn(r) && onlyKeys(r.data, { "userEmail" })
        && isNonEmptyText(field(r.data, "userEmail"));
}

// A poem report: the reported poem and the signed-in reporter; only administrators read them.
bool poemReportRule(const AccessRequest &r)
{
    if (r.kind == Kind::Get || r.kind == Kind::List)
        return isAdmin(r);
    const auto &d = r.data;
    return r.kind == Kind::Create && signedIn(r) && onlyKeys(d, { "poemId", "title", "reporterEmail" })
        && isNonEmptyText(field(d, "poemId")) && isText(field(d, "title"))
        && isCallerEmail(r, field(d, "reporterEmail"));
}

bool poemRule(const AccessRequest &r)
{
    const auto &d = r.data;
    switch (r.kind) {
    case Kind::Get:
        return signedIn(r)
            && (isAdmin(r) || field(r.resource, "isApproved") == QVariant(true) || r.resource.isEmpty());
    case Kind::List:
        // Only a query that can return approved poems alone is open to everyone.
        return signedIn(r) && (isAdmin(r) || hasFilter(r, "isApproved", QVariant(true)));
    case Kind::Create:
        return onlyKeys(d,
                   { "mediaLink", "author", "title", "socialLink", "isApproved", "reader", "publisherName",
                       "poemContent", "authorEmail", "deviceToken", "likes", "category", "date" })
            && isTextOrNull(field(d, "mediaLink")) && isText(field(d, "author"))
            && isNonEmptyText(field(d, "title")) && isTextOrNull(field(d, "socialLink"))
            && isFalse(field(d, "isApproved")) && isTextOrNull(field(d, "reader"))
            && isText(field(d, "publisherName")) && isNonEmptyText(field(d, "poemContent"))
            && isCallerEmail(r, field(d, "authorEmail")) && isTextOrNull(field(d, "deviceToken"))
            && isZero(field(d, "likes")) && isNull(field(d, "category")) && isTime(field(d, "date"));
    case Kind::Update:
        // Accepting a submission.
        return isAdmin(r) && changesOnly(r, { "isApproved" }) && field(d, "isApproved") == QVariant(true);
    case Kind::Delete:
        return isAdmin(r);
    }
    return false;
}

bool cleaningRule(const AccessRequest &r)
{
    const auto &d = r.data;
    switch (r.kind) {
    case Kind::Get:
        return signedIn(r)
            && (isAdmin(r) || field(r.resource, "isReviewed") == QVariant(true) || r.resource.isEmpty());
    case Kind::List:
        return signedIn(r) && (isAdmin(r) || hasFilter(r, "isReviewed", QVariant(true)));
    case Kind::Create:
        return onlyKeys(d, { "russian", "isReviewed", "chechen", "authorEmail", "deviceToken", "date" })
            && isNonEmptyText(field(d, "russian")) && isNonEmptyText(field(d, "chechen"))
            && isFalse(field(d, "isReviewed")) && isCallerEmail(r, field(d, "authorEmail"))
            && isTextOrNull(field(d, "deviceToken")) && isRequestTime(r, field(d, "date"));
    case Kind::Update:
        return isAdmin(r) && changesOnly(r, { "isReviewed" }) && field(d, "isReviewed") == QVariant(true);
    case Kind::Delete:
        return isAdmin(r);
    }
    return false;
}

bool userRule(const AccessRequest &r, const QString &email)
{
    const bool owner = isCallerEmail(r, email);
    switch (r.kind) {
    case Kind::Get:
    case Kind::List:
        return signedIn(r);
    case Kind::Create:
    case Kind::Update:
        // The owner changes the name only; counters and dates are the backend's.
        return owner && changesOnly(r, { "username", "lastChangeOfName" })
            && (!r.data.contains(QStringLiteral("username")) || isNonEmptyText(field(r.data, "username")))
            && (!r.data.contains(QStringLiteral("lastChangeOfName"))
                || isTime(field(r.data, "lastChangeOfName")));
    case Kind::Delete:
        return false;
    }
    return false;
}

bool readOnlyForSignedIn(const AccessRequest &r)
{
    return (r.kind == Kind::Get || r.kind == Kind::List) && signedIn(r);
}

} // namespace

QString verifiedAddress(const firebase::CallerIdentity &caller)
{
    return caller.emailVerified ? caller.email : QString();
}

bool isCallersAddress(const firebase::CallerIdentity &caller, const QVariant &value)
{
    const QString address = verifiedAddress(caller);
    return !address.isEmpty() && isText(value) && value.toString() == address;
}

bool communityAccessRule(const AccessRequest &r)
{
    const QStringList s = r.segments();
    const qsizetype n = s.size();
    // Administrators may read everything; what they may write is told per collection.
    if ((r.kind == Kind::Get || r.kind == Kind::List) && isAdmin(r))
        return true;

    if (s.first() == QLatin1String("questions")) {
        if (n == 1)
            return readOnlyForSignedIn(r);
        // The forum has one language; any other segment would be a forum nobody moderates.
        if (s.at(1) != QLatin1String(kForumLanguage))
            return false;
        if (n == 2)
            return readOnlyForSignedIn(r);
        if (s.at(2) != QLatin1String("hattarsh"))
            return false;
        if (n <= 4)
            return postRule(r);
        if (s.at(4) != QLatin1String("answers"))
            return false;
        if (n <= 6)
            return commentRule(r, false);
        if (s.at(6) == QLatin1String("responses") && n <= 8)
            return commentRule(r, true);
        return false;
    }
    if (s.first() == QLatin1String("reports") && n >= 3 && n <= 4 && s.at(2) == QLatin1String("reports")) {
        if (s.at(1) == QLatin1String("forum"))
            return forumReportRule(r);
        if (s.at(1) == QLatin1String("users"))
            return userReportRule(r);
        if (s.at(1) == QLatin1String("poems"))
            return poemReportRule(r);
        return false;
    }
    if (s.first() == QLatin1String("poems") && n <= 2)
        return poemRule(r);
    if (s.first() == QLatin1String("cleanings") && n <= 2)
        return cleaningRule(r);
    if (s.first() == QLatin1String("users")) {
        if (n == 1)
            return false; // nobody lists every user
        if (n == 2)
            return userRule(r, s.at(1));
        if (s.at(2) == QLatin1String("favourites") && n <= 4) {
            const bool owner = isCallerEmail(r, s.at(1));
            return (r.kind == Kind::Get || r.kind == Kind::List) && owner;
        }
        return false;
    }
    if ((s.first() == QLatin1String("lastlyAddedQuestions")
            || s.first() == QLatin1String("dailyNotifications"))
        && n <= 2)
        return readOnlyForSignedIn(r);
    return false;
}

} // namespace norvind::backend::community
