// The profile once the counts are known: a card with the name, a menu to report the user and the
// counts, under the user's avatar straddling the card's top edge.
import QtQuick
import Norvind.Theme
import Norvind.Ui
import Norvind.Utils

Item {
    id: box
    property string name
    required property UserProfileLoader loader

    implicitWidth: 360
    implicitHeight: card.y + card.height

    Rectangle {
        id: shadow
        x: card.x
        y: card.y + 10
        width: card.width
        height: card.height
        radius: 20
        color: Qt.alpha(Theme.shadow, 0.2)
    }
    Rectangle {
        id: card
        y: 45
        width: parent.width
        height: column.implicitHeight + 45
        radius: 20
        color: Theme.background

        Column {
            id: column
            x: 20
            y: 45
            width: parent.width - 40
            Item {
                width: parent.width
                height: Math.max(nameText.implicitHeight, menuButton.height)
                UserText {
                    id: nameText
                    objectName: "profileName"
                    anchors.left: parent.left
                    anchors.right: menuButton.left
                    anchors.leftMargin: menuButton.width
                    anchors.verticalCenter: parent.verticalCenter
                    horizontalAlignment: Text.AlignHCenter
                    text: box.name
                    color: Theme.text
                    font.pixelSize: 18
                    font.weight: Font.DemiBold
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                IconButton {
                    id: menuButton
                    objectName: "profileMenuButton"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    width: 36
                    height: 36
                    contentItem: SvgIcon { path: "moreVert"; color: Theme.muted; size: 20 }
                    onClicked: menu.popup(menuButton, 0, menuButton.height)
                }
            }
            Item { width: 1; height: 7.5 }
            UserInfosWidget {
                width: parent.width
                poems: box.loader.nbPoems
                questions: box.loader.nbQuestions
                comments: box.loader.nbComments
            }
            Item { width: 1; height: 22 }
        }
    }
    UserAvatar {
        anchors.horizontalCenter: parent.horizontalCenter
        y: 0
        name: box.name
        radiusLength: 45
    }

    ThemedMenu {
        id: menu
        ThemedMenuItem {
            objectName: "reportItem"
            text: Loc.texts.report
            onTriggered: confirm.open()
        }
    }
    ConfirmDialog {
        id: confirm
        objectName: "reportConfirm"
        title: Loc.texts.report
        text: Loc.texts.areYouSure
        cancelText: Loc.texts.no
        confirmText: Loc.texts.yes
        confirmColor: Theme.red
        confirmBold: false
        onConfirmed: box.loader.report()
    }
}
