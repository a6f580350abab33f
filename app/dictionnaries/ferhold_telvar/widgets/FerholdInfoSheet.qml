// The phrasebook's information sheet: its cover beside its title, author and subtitle, then the
// legend. Opens at 30 % of the height and can be dragged up to 55 %.
import QtQuick
import QtQuick.Layouts
import Norvind.Base
import Norvind.Theme
import Norvind.Utils
import Norvind.Ui

BottomSheet {
    id: sheet
    initialFraction: 0.3
    minFraction: 0.3
    maxFraction: 0.55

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
                    objectName: "ferholdCover"
                    Layout.alignment: Qt.AlignTop
                    Layout.preferredHeight: 130
                    Layout.preferredWidth: 98
                    source: Assets.url("assets/images/dictionnaries_covers/alarsh.svg")
                    sourceSize.height: 130
                    fillMode: Image.PreserveAspectFit
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignTop
                    spacing: 4
                    Text {
                        Layout.fillWidth: true
                        text: Loc.texts.ferholdInfoTitle
                        color: Theme.text
                        font.pixelSize: 16
                        font.bold: true
                        wrapMode: Text.Wrap
                    }
                    Text {
                        Layout.fillWidth: true
                        text: Loc.texts.ferholdInfoAuthor
                        color: Theme.text
                        font.pixelSize: 12
                        wrapMode: Text.Wrap
                    }
                    Text {
                        Layout.fillWidth: true
                        text: Loc.texts.ferholdInfoSubtitle
                        color: "grey"
                        font.pixelSize: 12
                        wrapMode: Text.Wrap
                    }
                }
            }
            Text {
                Layout.fillWidth: true
                text: "Légende"
                color: Theme.text
                font.pixelSize: 14
                font.bold: true
            }
            Text {
                Layout.fillWidth: true
                text: Loc.texts.ferholdInfoPrefixes
                color: Theme.text
                font.pixelSize: 12
                wrapMode: Text.Wrap
            }
        }
    }
}
