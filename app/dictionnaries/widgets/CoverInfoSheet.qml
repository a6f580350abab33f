// The information sheet of a reference list: its cover (130 high) beside its title, author and
// subtitle, then whatever the list adds. Opens at 30 % of the height.
import QtQuick
import QtQuick.Layouts
import Norvind.Theme
import Norvind.Ui

BottomSheet {
    id: sheet
    property url cover
    property string coverName
    property string title
    property string author
    property string subtitle
    // Below the cover and its texts, when the list has more to say.
    property Component extra: null
    initialFraction: 0.3
    minFraction: 0.3

    Flickable {
        anchors.fill: parent
        contentHeight: column.implicitHeight + 32
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        ColumnLayout {
            id: column
            x: 16
            width: parent.width - 32
            spacing: 12

            RowLayout {
                Layout.fillWidth: true
                spacing: 12
                Image {
                    objectName: sheet.coverName
                    Layout.alignment: Qt.AlignTop
                    Layout.preferredHeight: 130
                    Layout.preferredWidth: 98
                    source: sheet.cover
                    sourceSize.height: 130
                    fillMode: Image.PreserveAspectFit
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignTop
                    spacing: 4
                    Text {
                        Layout.fillWidth: true
                        text: sheet.title
                        color: Theme.text
                        font.pixelSize: 16
                        font.bold: true
                        wrapMode: Text.Wrap
                    }
                    Text {
                        Layout.fillWidth: true
                        text: sheet.author
                        color: Theme.text
                        font.pixelSize: 12
                        wrapMode: Text.Wrap
                    }
                    Text {
                        Layout.fillWidth: true
                        text: sheet.subtitle
                        color: Theme.muted
                        font.pixelSize: 12
                        wrapMode: Text.Wrap
                    }
                }
            }
            Loader {
                Layout.fillWidth: true
                active: sheet.extra !== null
                sourceComponent: sheet.extra
            }
        }
    }
}
