// The top bar of a reference list (the phrasebook, the proverbs): the back arrow, the bold title in
// the centre and the information button, on a transparent background.
import QtQuick
import QtQuick.Layouts
import Norvind.Theme
import Norvind.Ui

Item {
    id: bar
    property string title
    signal back()
    signal showInfo()

    implicitHeight: 56

    RowLayout {
        anchors.fill: parent
        IconButton {
            objectName: "backButton"
            contentItem: SvgIcon { path: "arrowBack"; color: Theme.text }
            onClicked: bar.back()
        }
        Text {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: bar.title
            color: Theme.text
            font.pixelSize: 18
            font.bold: true
        }
        IconButton {
            objectName: "infoButton"
            contentItem: SvgIcon { path: "info"; color: Theme.text }
            onClicked: bar.showInfo()
        }
    }
}
