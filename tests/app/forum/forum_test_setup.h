// The forum tests' world: the embedded store of the repository tests with the community's access
// rules and callables, a caller who is also the session's signed-in user, and seeded posts,
// comments and replies.
#pragma once

#include "support/repository_test_setup.h"

#include "utils/globals.h"

#include <community/callables.h>
#include <community/community_rules.h>
#include <firebase/identity.h>
#include <firebase/store_hooks.h>

namespace norvind::testing {

// Registers itself as the store's identity provider, so the access rules see whoever signIn last
// set; the destructor undoes the constructor's setup in reverse order and signs out.
class ForumWorld : public firebase::IdentityProvider {
public:
    ForumWorld()
    {
        const firebase::FirebaseFirestore store = embeddedStore();
        firebase::setAccessRule(store, backend::community::communityAccessRule);
        backend::community::registerCallables(store.admin());
        // Once this is installed, every rule check on the store asks currentCaller for the caller.
        firebase::setIdentityProvider(this);
    }
    ~ForumWorld() override
    {
        // The provider is cleared first, so the store holds no pointer to this object once it is
        // destroyed.
        firebase::setIdentityProvider(nullptr);
        backend::community::unregisterCallables();
        signOut();
    }

    std::optional<firebase::CallerIdentity> currentCaller() const override { return caller_; }

    // Sets the caller the store sees and the app session together, so the rules and the app agree;
    // the uid is "uid-" plus the address, and admin adds the claim role=admin and sets isAdmin.
    void signIn(const QString &email, const QString &name = QStringLiteral("Tester"), bool admin = false)
    {
        firebase::CallerIdentity c;
        c.uid = QStringLiteral("uid-") + email;
        c.email = email;
        c.emailVerified = true;
        c.displayName = name;
        if (admin)
            c.claims.insert(QStringLiteral("role"), QStringLiteral("admin"));
        caller_ = c;
        app::session().signedInUser = app::SessionUser { c.uid, email, name, QString() };
        app::session().isAdmin = admin;
    }
    // Clears the store's caller and the session user alike; reads and writes after this are
    // refused by the rules, as the tests show.
    void signOut()
    {
        caller_.reset();
        app::session().signedInUser.reset();
        app::session().isAdmin = false;
    }

    // Seeding and checks go through this admin handle rather than through the signed-in caller.
    static firebase::FirebaseFirestore admin() { return embeddedStore().admin(); }
    static QString postPath(const QString &postId)
    {
        return QStringLiteral("questions/chechen/hattarsh/") + postId;
    }
    // Times one minute apart from a fixed start, so the order of creation is the order of reading.
    static QDateTime at(int minute)
    {
        // Minute 3, for example, gives the fixed start plus 180 seconds.
        return QDateTime(QDate(2026, 1, 1), QTime(8, 0), Qt::UTC).addSecs(60LL * minute);
    }

    // nbComments is always stored as 0, whatever comments are seeded later.
    static void seedPost(const QString &id, const QString &authorEmail, qint64 likes = 0, int minute = 0)
    {
        wait(admin()
                 .doc(postPath(id))
                 .set({ { "author", "Author " + id }, { "createdAt", at(minute) },
                     { "content", "Question " + id }, { "nbComments", 0 }, { "language", "chechen" },
                     { "authorEmail", authorEmail }, { "token", QVariant::fromValue(nullptr) },
                     { "likes", likes } }));
    }
    // n comments "c0".."c<n-1>" oldest first; authorEmail null when empty.
    static void seedComments(const QString &postId, int n,
        const QString &authorEmail = QStringLiteral("x@y.z"), qint64 nbReplies = 0)
    {
        // Ids are padded to two digits, so i = 7 gives "c07", and ids sort in creation order for
        // up to 100 comments.
        for (int i = 0; i < n; ++i)
            wait(admin()
                     .doc(postPath(postId) + QStringLiteral("/answers/c%1").arg(i, 2, 10, QLatin1Char('0')))
                     .set(commentFields(authorEmail, i, nbReplies)));
    }
    static void seedReplies(const QString &postId, const QString &commentId, int n)
    {
        for (int i = 0; i < n; ++i)
            wait(admin()
                     .doc(postPath(postId) + QStringLiteral("/answers/") + commentId
                         + QStringLiteral("/responses/r%1").arg(i, 2, 10, QLatin1Char('0')))
                     .set(commentFields(QStringLiteral("x@y.z"), i, 0)));
    }
    // The content is "text <minute>", an empty address is stored as null, and createdAt comes from
    // at(minute).
    static QVariantMap commentFields(const QString &authorEmail, int minute, qint64 nbReplies)
    {
        return { { "author", "Writer" }, { "content", QStringLiteral("text %1").arg(minute) },
            { "authorEmail", authorEmail.isEmpty() ? QVariant::fromValue(nullptr) : QVariant(authorEmail) },
            { "createdAt", at(minute) }, { "authorDeviceToken", QVariant::fromValue(nullptr) },
            { "likes", 0 }, { "nbReplies", nbReplies } };
    }

private:
    // Empty while signed out; currentCaller hands it to the store's rule checks.
    std::optional<firebase::CallerIdentity> caller_;
};

} // namespace norvind::testing
