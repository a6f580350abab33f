// The forum's bell in the app bar: in the primary colour while the device is subscribed to the
// forum's messages, grey when not; a press switches the subscription.
import QtQuick
import Norvind.Forum
import Norvind.Theme
import Norvind.Ui

Item {
    id: bell
    objectName: "subscribeButton"
    implicitWidth: 40
    implicitHeight: 40

    SubscribeController {
        id: subscription
    }

    PressEffect {
        anchors.centerIn: parent
        width: 23
        height: 23
        onTriggered: subscription.press()
        SvgIcon {
            objectName: "bellIcon"
            path: "notifications"
            size: 23
            color: subscription.subscribed ? Theme.primary : Theme.muted
        }
    }
}
