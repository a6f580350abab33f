// The framed box of every settings card: full width with the page margin outside (12 at the
// sides), the card padding inside (14 at the sides, 18 above and below), corner radius 16, the body
// text colour at 5 % as fill and at 6 % as a 1-pixel border. Its one visual child fills the inside
// and gives the box its height.
import QtQuick
import Norvind.Theme

Item {
    id: box
    default property alias content: inner.data
    readonly property Item child: inner.children.length > 0 ? inner.children[0] : null
    implicitWidth: (child ? child.implicitWidth : 0) + 2 * (12 + 14)
    implicitHeight: (child ? child.implicitHeight : 0) + 2 * 18

    Rectangle {
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        radius: 16
        color: Qt.rgba(Theme.bodyText.r, Theme.bodyText.g, Theme.bodyText.b, 0.05)
        border.width: 1
        border.color: Qt.rgba(Theme.bodyText.r, Theme.bodyText.g, Theme.bodyText.b, 0.06)
    }
    Item {
        id: inner
        anchors.fill: parent
        anchors.leftMargin: 12 + 14
        anchors.rightMargin: 12 + 14
        anchors.topMargin: 18
        anchors.bottomMargin: 18
    }
}
