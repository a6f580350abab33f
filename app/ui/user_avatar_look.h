// What a user's avatar shows: the initials of the name and a colour from a ten-colour palette,
// chosen by a hash of the name, so that a name gets the same colour on every device and run.
#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace norvind::app {

class UserAvatarLook : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    // "?" for no name or a blank one; the first user-perceived characters of the first two words,
    // or the first two of a single word, upper-cased.
    static QString initialsOf(const std::optional<QString> &name);
    // One-at-a-time hash over the UTF-16 code units, reduced to 30 bits; never 0.
    static quint32 nameHash(const QString &name);
    // The palette index: 0 for no name, else the hash mod 10.
    static int colorIndexOf(const std::optional<QString> &name);
    static QColor paletteColor(int index);

    // From QML: a name that is undefined or null counts as no name.
    Q_INVOKABLE QString initials(const QVariant &name) const { return initialsOf(fromQml(name)); }
    Q_INVOKABLE QColor backgroundColor(const QVariant &name) const
    {
        return paletteColor(colorIndexOf(fromQml(name)));
    }

private:
    static std::optional<QString> fromQml(const QVariant &name);
};

} // namespace norvind::app
