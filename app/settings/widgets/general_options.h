// The general options card's entries (moderation panel for administrators, follow us, rate us,
// invite friends) and the social links card's entries (website, contact, about), with what a tap
// on each does.
#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <optional>

namespace norvind::app {

enum class GeneralOptionType { adminPanel, followUs, rateUs, inviteFriends };

struct GeneralOption {
    QString icon;
    QString title;
    GeneralOptionType type;
    std::optional<QString> subtitle;
};

// Built anew from the session at each call, so the administrator entry belongs to the user
// signed in now.
QList<GeneralOption> generalOptions();

struct SocialMedia {
    QString icon;
    QString name;
    std::optional<QString> link;
};
const QList<SocialMedia> &socialMediaList();

// The two cards' entries for the views and their tap actions.
class GeneralOptions : public QObject {
    Q_OBJECT
    QML_ELEMENT
public:
    using QObject::QObject;
    // [{icon, title, subtitle, type}] for the card being built.
    Q_INVOKABLE static QVariantList options();
    // [{icon, name}] of the social links.
    Q_INVOKABLE static QVariantList socialMedia();
    Q_INVOKABLE static void activate(int type);
    Q_INVOKABLE static void openSocial(const QString &name);
    static QCoro::Task<> activateAsync(GeneralOptionType type);
    static QCoro::Task<> openSocialAsync(QString name);
};

} // namespace norvind::app
