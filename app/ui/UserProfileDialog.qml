// A user's profile over the page: the avatar, name and counts read afresh each time it opens, and
// the report action. Escape closes it before the page goes back.
import QtQuick
import QtQuick.Controls
import Norvind.Theme
import Norvind.Ui

Popup {
    id: dialog
    property string name
    property string email

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    Overlay.modal: Rectangle { color: Theme.dim }
    width: Math.min(400, (parent ? parent.width : 400) - 48)
    padding: 0
    background: Item {}
    Component.onCompleted: OverlayStack.track(dialog)
    onAboutToShow: loader.load()

    UserProfileLoader {
        id: loader
        email: dialog.email
    }

    Item {
        width: parent.width
        implicitHeight: loader.status === UserProfileLoader.Loaded ? content.implicitHeight : 120
        BusyIndicator {
            anchors.centerIn: parent
            running: visible
            visible: loader.status === UserProfileLoader.Loading
        }
        Rectangle {
            anchors.fill: parent
            visible: loader.status === UserProfileLoader.Failed
            radius: 20
            color: Theme.background
            Text {
                objectName: "profileError"
                anchors.fill: parent
                anchors.margins: 20
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                text: loader.errorText
                color: Theme.text
                wrapMode: Text.Wrap
            }
        }
        UserProfileContentBox {
            id: content
            width: parent.width
            visible: loader.status === UserProfileLoader.Loaded
            name: dialog.name
            loader: loader
        }
    }
}
