// One general option: its icon (fading in), its title and, when it has one, its subtitle; a tap
// anywhere runs its action.
import QtQuick
import QtQuick.Layouts
import Norvind.Theme
import Norvind.Ui

Item {
    id: option
    property string icon
    property string title
    property string subtitle
    signal tapped()
    implicitHeight: Math.max(48, texts.implicitHeight + 16)

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 10
        anchors.rightMargin: 10
        spacing: 16
        Item {
            Layout.preferredWidth: 34
            Layout.preferredHeight: 34
            TintedIcon {
                id: iconImage
                anchors.centerIn: parent
                width: 30; height: 30
                asset: option.icon
                color: Theme.primary
            }
            FadeIn { target: iconImage; duration: 1000 }
        }
        ColumnLayout {
            id: texts
            Layout.fillWidth: true
            spacing: 4
            Text {
                Layout.fillWidth: true
                text: option.title
                textFormat: Text.PlainText
                color: Theme.bodyText
                font.family: Theme.fontFamily
                font.pixelSize: 20 // the large title style
                font.weight: Font.Bold
                font.letterSpacing: 0.5
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            Text {
                Layout.fillWidth: true
                visible: option.subtitle !== ""
                text: option.subtitle
                textFormat: Text.PlainText
                color: Theme.grey
                font.family: Theme.fontFamily
                font.pixelSize: 11
                wrapMode: Text.Wrap
                elide: Text.ElideRight
                maximumLineCount: 2
            }
        }
    }
    TapHandler { onTapped: option.tapped() }
}
