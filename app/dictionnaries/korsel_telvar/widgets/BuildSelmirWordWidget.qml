// A Selmir dictionary entry: the card with the "Selmir" badge when asked for.
import QtQuick

WordCard {
    property bool badge: false
    showBadge: badge
    badgeText: "Selmir"
}
