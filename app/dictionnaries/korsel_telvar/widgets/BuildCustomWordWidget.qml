// A custom word entry: the card with the "B" badge, always shown.
import QtQuick

WordCard {
    property bool badge: true  // not consulted
    showBadge: true
    customBadge: true
    badgeText: "B"
}
