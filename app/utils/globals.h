// App-wide values every screen may reach: the snack-bar host, the root navigator, the forum badge
// flag, the user's favourites, the translation pickers, and the values of the signed-in session.
#pragma once

#include "models/user_favourites.h"
#include "utils/qml_singleton.h"

#include <toolkit/router.h>
#include <toolkit/snack_bar_host.h>

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <optional>

namespace norvind::app {

// The root navigator's key: its current state is the router once the root view has mounted it.
class NavigatorKey : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Globals.navKey is the root navigator's key.")
public:
    toolkit::Router *currentState() const { return state_; }
    void setCurrentState(toolkit::Router *router) { state_ = router; }
    // Pops the top page when there is a navigator that can pop; true when it did.
    Q_INVOKABLE bool maybePop()
    {
        if (!state_ || !state_->canPop())
            return false;
        return state_->pop();
    }

private:
    QPointer<toolkit::Router> state_;
};

class Globals : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(norvind::toolkit::SnackBarHost *scaffoldMessengerKey READ scaffoldMessengerKey CONSTANT)
    Q_PROPERTY(norvind::app::NavigatorKey *navKey READ navKey CONSTANT)
    Q_PROPERTY(bool showBadge READ showBadge WRITE setShowBadge NOTIFY showBadgeChanged)
public:
    static Globals &instance();
    static Globals *create(QQmlEngine *, QJSEngine *) { return cppOwnedSingleton(&instance()); }

    toolkit::SnackBarHost *scaffoldMessengerKey() { return &snackHost_; }
    NavigatorKey *navKey() { return &navKey_; }
    bool showBadge() const { return showBadge_; }
    void setShowBadge(bool v)
    {
        if (v == showBadge_)
            return;
        showBadge_ = v;
        Q_EMIT showBadgeChanged();
    }

    // The language code of the interface: the preference "locale" when set, else "en" while the
    // snack-bar host is not mounted, else the interface locale's language.
    static QString getLocale();

    // The signed-in user's favourites: empty until the user's data is loaded, then replaced by it,
    // and changed in place by every save and like button.
    static UserFavourites &userFavourites();
    static void setUserFavourites(UserFavourites favourites);

    // The first, second and third translation of an expression in the interface language: for "en"
    // the English, else the Russian; for "fr" the French, else the Russian; for any other language
    // the Russian, else the English; "" when neither exists. The record's fields are read by name,
    // so these helpers need no record type.
    template <typename Expression> static QString getLocaleLanguageTranslation(const Expression &e)
    {
        return pickTranslation(e.translation, e.translationEn, e.translationFr);
    }
    template <typename Expression> static QString getLocaleLanguageTranslation2(const Expression &e)
    {
        return pickTranslation(e.translation2, e.translationEn2, e.translationFr2);
    }
    template <typename Expression> static QString getLocaleLanguageTranslation3(const Expression &e)
    {
        return pickTranslation(e.translation3, e.translationEn3, e.translationFr3);
    }
    // The proverb's translation in the interface language ("en", "fr", else Russian); none when
    // that translation is missing.
    template <typename Proverb>
    static std::optional<QString> getLocaleProverbLanguageTranslation(const Proverb &p)
    {
        return pickProverbTranslation(p.translationRu, p.translationEn, p.translationFr);
    }
    // The translation of one rank in the interface language; Russian is the stored "translation".
    static QString pickTranslation(
        const std::optional<QString> &ru, const std::optional<QString> &en, const std::optional<QString> &fr);
    static std::optional<QString> pickProverbTranslation(
        const std::optional<QString> &ru, const std::optional<QString> &en, const std::optional<QString> &fr);

Q_SIGNALS:
    void showBadgeChanged();

private:
    Globals() = default;
    toolkit::SnackBarHost snackHost_;
    NavigatorKey navKey_;
    bool showBadge_ = false;
};

// The signed-in user as the session keeps it.
struct SessionUser {
    QString uid;
    QString email;
    QString displayName;
    QString photoUrl;
    bool operator==(const SessionUser &) const = default;
};

// Values of the signed-in session, beside Globals.
struct Session {
    std::optional<SessionUser> signedInUser;
    bool isAdmin = false;
    std::optional<QString> changedDisplayName;
    std::optional<QString> currentDeviceToken; // nothing assigns it
};
Session &session();

} // namespace norvind::app
