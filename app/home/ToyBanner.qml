// The banner of the maker's toy: the box and the device growing in at the left, the title picture,
// a subtitle and the know-more pill at the right. A tap asks where the user is to open the right
// shop; a long press offers to remove the banner for good.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Norvind.Base
import Norvind.Theme
import Norvind.Ui
import Norvind.Utils

BannerFrame {
    id: banner
    objectName: "toyBanner"
    // Given false when the user removes the banner.
    signal hide(bool value)

    readonly property var images: ["assets/images/toy_banner/device.png",
        "assets/images/toy_banner/title.png", "assets/images/toy_banner/box.png"]

    function showHideConfirmationDialog() {
        const dialog = hideDialog.createObject(Overlay.overlay) as ConfirmDialog
        dialog.open()
    }
    function showWebsiteDialog() {
        const dialog = websiteDialog.createObject(Overlay.overlay) as WebsiteDialog
        dialog.open()
    }

    Item {
        id: art
        width: 160
        height: parent.height
        Image {
            id: box
            anchors.centerIn: parent
            width: parent.width * 0.9
            height: parent.height * 0.9
            fillMode: Image.PreserveAspectFit
            source: Assets.url(banner.images[2])
            asynchronous: false
            ScaleIn { target: box; from: 0.6; duration: 800 }
        }
        Item {
            id: device
            anchors.horizontalCenter: parent.horizontalCenter
            y: 4
            width: parent.width * 0.8
            height: parent.height * 0.8
            Image {
                id: deviceImage
                anchors.fill: parent
                fillMode: Image.PreserveAspectFit
                source: Assets.url(banner.images[0])
            }
            ShimmerBand { delay: 800; duration: 1200; color: Qt.alpha(Theme.shimmer, 0.3) }
            FadeIn { target: device; duration: 800 }
            ScaleIn { target: device; from: 0.7; duration: 800 }
        }
    }

    Column {
        anchors.left: art.right
        anchors.right: parent.right
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        topPadding: 8
        bottomPadding: 8
        spacing: 0
        Image {
            id: title
            anchors.horizontalCenter: parent.horizontalCenter
            width: 180
            fillMode: Image.PreserveAspectFit
            source: Assets.url(banner.images[1])
            FadeIn { target: title; delay: 770; duration: 400 }
        }
        Item { width: 1; height: 6 }
        Label {
            id: subtitle
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: Loc.texts.toyBannerSubtitle
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            font.pixelSize: 11
            font.italic: true
            font.family: Theme.fontFamily
            color: Qt.rgba(banner.textColor.r, banner.textColor.g, banner.textColor.b, 0.5)
            FadeIn { target: subtitle; delay: 800; duration: 400 }
        }
        Item { width: 1; height: 8 }
        KnowMorePill {
            id: pill
            objectName: "toyKnowMore"
            anchors.horizontalCenter: parent.horizontalCenter
            tappable: true
            onTapped: banner.showWebsiteDialog()
            FadeIn { target: pill; delay: 900; duration: 400 }
        }
    }

    TapHandler {
        onTapped: banner.showWebsiteDialog()
        onLongPressed: banner.showHideConfirmationDialog()
    }

    Component {
        id: hideDialog
        ConfirmDialog {
            objectName: "hideBannerDialog"
            title: Loc.texts["delete"]
            text: Loc.texts.areYouSure
            cancelText: Loc.texts.no
            confirmText: Loc.texts.yes
            confirmObjectName: "removeButton"
            confirmBold: false
            backgroundColor: Theme.background
            onAccepted: banner.hide(false)
            onClosed: destroy()
        }
    }
    Component {
        id: websiteDialog
        WebsiteDialog {
            onClosed: destroy()
        }
    }
}
