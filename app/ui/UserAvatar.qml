// A user's avatar: a circle in a colour chosen from the name, holding the name's initials in white.
import QtQuick
import Norvind.Ui
import Norvind.Theme

Rectangle {
    id: avatar
    property var name
    property real radiusLength: 20

    implicitWidth: radiusLength * 2
    implicitHeight: radiusLength * 2
    width: implicitWidth
    height: implicitHeight
    radius: radiusLength
    color: UserAvatarLook.backgroundColor(name)

    UserText {
        anchors.centerIn: parent
        text: UserAvatarLook.initials(avatar.name)
        color: Theme.onAccent
        font.weight: Font.DemiBold
        font.pixelSize: Math.max(1, 0.8 * avatar.radiusLength)
    }
}
