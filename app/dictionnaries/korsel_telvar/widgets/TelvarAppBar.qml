// The dictionary page's top bar: back arrow, the bold "dictionary" title, the information button,
// and below them the two tabs. Preferred height 100.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Norvind.Theme
import Norvind.Utils
import Norvind.Ui

Item {
    id: bar
    property alias currentIndex: tabs.currentIndex
    signal back()
    signal showInfo()

    implicitHeight: 100

    RowLayout {
        id: top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: 52
        IconButton {
            objectName: "backButton"
            contentItem: SvgIcon { path: "arrowBack"; color: Theme.text }
            onClicked: bar.back()
        }
        Text {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: Loc.texts.dictionary
            color: Theme.text
            font.pixelSize: 16
            font.bold: true
            font.letterSpacing: 1
        }
        IconButton {
            objectName: "infoButton"
            contentItem: SvgIcon { path: "info"; color: Theme.text }
            onClicked: bar.showInfo()
        }
    }

    TabBar {
        id: tabs
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 48
        background: Item {}
        ThemedTabButton { objectName: "korvenTab"; text: Loc.texts.korven }
        ThemedTabButton { objectName: "selmirTab"; text: Loc.texts.selmir }
    }
}
