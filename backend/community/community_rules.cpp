// The community's access rules. Reads need a signed-in caller; pending poems and unreviewed
// cleanings are for administrators only. A created post, comment, reply, report, cleaning or poem
// must name the caller as its author, start with zero counters and unapproved or unreviewed, and
// carry only its known fields, each text within its length. Deletions of forum content, likes,
// favourites and counters are the backend's (callables and triggers), never a client's.
#include "community_rules.h"

#include "forum_paths.h"

#include <firebase/storage.h>

#include <QSet>
#include <QUrl>

namespace norvind::backend::community {

namespace {

using firebase::AccessRequest;
using Kind = AccessRequest::Kind;

// Longest texts, in characters (code points). The cleaning pair and the name are the forms' own
// limits; the others bound what no form limits, far above what a person writes there.
constexpr qsizetype kCleaningText = 50;
constexpr qsizetype kNameMin = 3;
constexpr qsizetype kNameMax = 30;
constexpr qsizetype kPostText = 10000;
constexpr qsizetype kCommentText = 5000;
constexpr qsizetype kPoemText = 20000;
constexpr qsizetype kPoemLine = 200; // title, author, reader
constexpr qsizetype kLink = 2048;
constexpr qsizetype kAddress = 320;
constexpr qsizetype kLanguage = 35;
constexpr qsizetype kDocumentId = 1500;
constexpr qsizetype kDeviceToken = 4096;
// A client's clock may run a little ahead of the server's; a date beyond that is refused.
constexpr qint64 kClockSkewSecs = 300;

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
// Characters are code points: one outside the basic plane counts once, as a person sees it.
qsizetype characterCount(const QString &text)
{
    return QStringView(text).toUcs4().size();
}
bool isTextUpTo(const QVariant &v, qsizetype max)
{
    // Two units per character at most: a longer text is refused before it is counted.
    return isText(v) && v.toString().size() <= 2 * max && characterCount(v.toString()) <= max;
}
bool isNonEmptyTextUpTo(const QVariant &v, qsizetype max)
{
    return isNonEmptyText(v) && isTextUpTo(v, max);
}
bool isNull(const QVariant &v)
{
    return v.typeId() == QMetaType::Nullptr || !v.isValid();
}
bool isTextOrNullUpTo(const QVariant &v, qsizetype max)
{
    return isTextUpTo(v, max) || isNull(v);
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

// A client time that is not in the future (beyond a small clock skew): such a date would sort first
// for ever.
bool isPastClientTime(const AccessRequest &r, const QVariant &v)
{
    return isTime(v) && v.toDateTime() <= r.time.addSecs(kClockSkewSecs);
}

// The name written as the author of what the caller writes: the caller's own profile name, or the
// given stand-in when the caller has none. Another person's name would reach every subscriber as
// the title of the forum's notification.
bool isCallerName(const AccessRequest &r, const QVariant &v, const QVariant &withoutName)
{
    if (!signedIn(r))
        return false;
    const QString name = r.caller->displayName;
    const QVariant expected = name.isEmpty() ? withoutName : QVariant(name);
    return v.typeId() == expected.typeId() && v == expected;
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
    return keysOk && isCallerName(r, field(d, "author"), QVariant::fromValue(nullptr))
        && isNonEmptyTextUpTo(field(d, "content"), kCommentText) && isCallerEmail(r, field(d, "authorEmail"))
        && isRequestTime(r, field(d, "createdAt"))
        && isTextOrNullUpTo(field(d, "authorDeviceToken"), kDeviceToken) && isZero(field(d, "likes"))
        && (!d.contains(QStringLiteral("nbReplies")) || isZero(field(d, "nbReplies")))
        && (!isReply || isTextUpTo(field(d, "responseToEmail"), kAddress));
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
            && isCallerName(r, field(d, "author"), QStringLiteral("Unknown"))
            && isRequestTime(r, field(d, "createdAt")) && isNonEmptyTextUpTo(field(d, "content"), kPostText)
            && isZero(field(d, "nbComments")) && isTextUpTo(field(d, "language"), kLanguage)
            && isCallerEmail(r, field(d, "authorEmail")) && isTextOrNullUpTo(field(d, "token"), kDeviceToken)
            && isZero(field(d, "likes"))
            && (!d.contains(QStringLiteral("category")) || isTextUpTo(field(d, "category"), kLanguage));
    case Kind::Update:
        // Likes are counted per user by the backend, which keeps a marker for each.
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
    const bool targetOk = isNull(commentId) ? isNull(parentId)
                                            : isNonEmptyTextUpTo(commentId, kDocumentId)
            && (isNull(parentId) || isNonEmptyTextUpTo(parentId, kDocumentId));
    return onlyKeys(d,
               { "commentId", "parentId", "questionId", "language", "content", "authorEmail", "date",
                   "isReviewed", "deviceToken" })
        && targetOk && isNonEmptyTextUpTo(field(d, "questionId"), kDocumentId)
        && isTextUpTo(field(d, "language"), kLanguage) && isTextUpTo(field(d, "content"), kPostText)
        && authorOk && isPastClientTime(r, field(d, "date")) && isFalse(field(d, "isReviewed"))
        && isTextOrNullUpTo(field(d, "deviceToken"), kDeviceToken);
}

bool userReportRule(const AccessRequest &r)
{
    if (r.kind == Kind::Get || r.kind == Kind::List)
        return isAdmin(r);
    return r.kind == Kind::Create && signedIn(r) && onlyKeys(r.data, { "userEmail" })
        && isNonEmptyTextUpTo(field(r.data, "userEmail"), kAddress);
}

// A poem report: the reported poem and the signed-in reporter; only administrators read them.
bool poemReportRule(const AccessRequest &r)
{
    if (r.kind == Kind::Get || r.kind == Kind::List)
        return isAdmin(r);
    const auto &d = r.data;
    return r.kind == Kind::Create && signedIn(r) && onlyKeys(d, { "poemId", "title", "reporterEmail" })
        && isNonEmptyTextUpTo(field(d, "poemId"), kDocumentId) && isTextUpTo(field(d, "title"), kPoemLine)
        && isCallerEmail(r, field(d, "reporterEmail"));
}

// A poem's recording: none, or an address the program may download from.
bool isRecording(const QVariant &v, const RecordingLinkCheck &isRecordingLink)
{
    if (isNull(v))
        return true;
    if (!isTextUpTo(v, kLink))
        return false;
    const QUrl link(v.toString(), QUrl::StrictMode);
    return firebase::isPublicHttpsLink(link) || (isRecordingLink && isRecordingLink(link));
}

bool poemRule(const AccessRequest &r, const RecordingLinkCheck &isRecordingLink)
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
            && isRecording(field(d, "mediaLink"), isRecordingLink)
            && isTextUpTo(field(d, "author"), kPoemLine) && isNonEmptyTextUpTo(field(d, "title"), kPoemLine)
            && isTextOrNullUpTo(field(d, "socialLink"), kLink) && isFalse(field(d, "isApproved"))
            && isTextOrNullUpTo(field(d, "reader"), kPoemLine)
            && isCallerName(r, field(d, "publisherName"), QString())
            && isNonEmptyTextUpTo(field(d, "poemContent"), kPoemText)
            && isCallerEmail(r, field(d, "authorEmail"))
            && isTextOrNullUpTo(field(d, "deviceToken"), kDeviceToken) && isZero(field(d, "likes"))
            && isNull(field(d, "category")) && isPastClientTime(r, field(d, "date"));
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
            && isNonEmptyTextUpTo(field(d, "russian"), kCleaningText)
            && isNonEmptyTextUpTo(field(d, "chechen"), kCleaningText) && isFalse(field(d, "isReviewed"))
            && isCallerEmail(r, field(d, "authorEmail"))
            && isTextOrNullUpTo(field(d, "deviceToken"), kDeviceToken) && isRequestTime(r, field(d, "date"));
    case Kind::Update:
        return isAdmin(r) && changesOnly(r, { "isReviewed" }) && field(d, "isReviewed") == QVariant(true);
    case Kind::Delete:
        return isAdmin(r);
    }
    return false;
}

bool isName(const QVariant &v)
{
    return isTextUpTo(v, kNameMax) && characterCount(v.toString()) >= kNameMin;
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
            && (!r.data.contains(QStringLiteral("username")) || isName(field(r.data, "username")))
            && (!r.data.contains(QStringLiteral("lastChangeOfName"))
                || isPastClientTime(r, field(r.data, "lastChangeOfName")));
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
    return isText(value) && firebase::isSameAddress(address, value.toString());
}

bool communityAccessRule(const AccessRequest &r)
{
    return communityAccessRuleFor(r, {});
}

firebase::AccessRule communityAccessRuleWith(RecordingLinkCheck isRecordingLink)
{
    return [isRecordingLink = std::move(isRecordingLink)](
               const AccessRequest &r) { return communityAccessRuleFor(r, isRecordingLink); };
}

bool communityAccessRuleFor(const AccessRequest &r, const RecordingLinkCheck &isRecordingLink)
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
        return poemRule(r, isRecordingLink);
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
