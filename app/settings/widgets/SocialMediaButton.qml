// One social link: its icon (a globe for the website) and its name, centred; a tap opens it.
import QtQuick
import QtQuick.Layouts
import Norvind.Theme

Item {
    id: button
    required property string icon
    required property string name
    signal tapped()
    implicitHeight: row.implicitHeight

    RowLayout {
        id: row
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(implicitWidth, parent.width)
        spacing: 6
        TintedIcon {
            Layout.preferredWidth: 22
            Layout.preferredHeight: 22
            asset: button.name === "Website" ? "assets/images/setting_icon/svg/globe.svg" : button.icon
            color: Theme.primary
        }
        Text {
            Layout.fillWidth: true
            text: button.name
            color: Theme.bodyText
            font.family: Theme.fontFamily
            font.pixelSize: 16 // the large body style
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }
    TapHandler { onTapped: button.tapped() }
}
