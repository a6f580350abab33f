// The about page ("/about"): the product's privacy policy and terms, the version of the build and
// the deletion of the account.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Norvind.Theme
import Norvind.Ui
import Norvind.Utils
import Norvind.About

Page {
    id: page
    objectName: "aboutPage"
    property string routeTransition
    readonly property AboutState about: AboutState {}
    readonly property string icons: "assets/images/setting_icon/svg/"
    background: Rectangle { color: Theme.background }

    header: Item {
        implicitHeight: 56
        IconButton {
            objectName: "backButton"
            anchors.left: parent.left
            anchors.leftMargin: 4
            anchors.verticalCenter: parent.verticalCenter
            onClicked: Globals.navKey.maybePop()
            contentItem: SvgIcon { path: "arrowBack"; color: Theme.text }
            background: Item {}
        }
        Label {
            anchors.centerIn: parent
            text: "About"
            color: Theme.text
            font.family: Theme.fontFamily
            font.pixelSize: 16
            font.bold: true
        }
    }

    component Tile: ItemDelegate {
        id: tile
        property string iconAsset
        property real iconSize: 30
        property color iconColour: Theme.text
        property color textColour: Theme.bodyText
        Layout.fillWidth: true
        leftPadding: 16
        background: Rectangle {
            color: tile.down ? Qt.alpha(Theme.muted, 0.15) : "transparent"
            radius: 8
        }
        contentItem: RowLayout {
            spacing: 24
            Item {
                Layout.preferredWidth: 30
                Layout.preferredHeight: 30
                TintedIcon {
                    anchors.centerIn: parent
                    width: tile.iconSize
                    height: tile.iconSize
                    asset: tile.iconAsset
                    color: tile.iconColour
                }
            }
            Text {
                Layout.fillWidth: true
                text: tile.text
                color: tile.textColour
                font.family: Theme.fontFamily
                font.pixelSize: 16
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignJustify
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 10
        spacing: 4
        Tile {
            objectName: "policyTile"
            iconAsset: page.icons + "policy.svg"
            text: Loc.texts.policy
            onClicked: page.about.openSitePage("/privacyInt.html")
        }
        Tile {
            objectName: "termsTile"
            iconAsset: page.icons + "mail.svg"
            text: Loc.texts.termsAndConditions
            onClicked: page.about.openSitePage("/termsInt.html")
        }
        Tile {
            objectName: "versionTile"
            iconAsset: "assets/images/logo.svg"
            iconSize: 20
            iconColour: Theme.amber
            text: "Version: " + page.about.version
        }
        Tile {
            objectName: "deleteAccountTile"
            iconAsset: page.icons + "delete_forever.svg"
            iconColour: Theme.redAccent
            textColour: Theme.redAccent
            text: Loc.texts.deleteAccount
            onClicked: deleteDialog.open()
        }
        Item { Layout.fillHeight: true }
    }

    ConfirmDialog {
        id: deleteDialog
        objectName: "deleteDialog"
        title: Loc.texts["delete"]
        text: Loc.texts.areYouSure + "\nYour account and all your data will be deleted"
        confirmText: Loc.texts["delete"]
        closesOnConfirm: false
        onConfirmed: page.about.deleteUserAccount()
    }
    Connections {
        target: page.about
        function onAccountDeleted() { deleteDialog.close(); }
    }
}
