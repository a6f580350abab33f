// A Korven dictionary entry: the card with the "Korven" badge when asked for.
import QtQuick

WordCard {
    property bool badge: false
    showBadge: badge
    badgeText: "Korven"
}
