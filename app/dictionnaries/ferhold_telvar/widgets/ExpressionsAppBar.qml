// The phrasebook's top bar: the back arrow, the bold "expressions" title in the centre and the
// information button.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Norvind.Theme
import Norvind.Utils
import Norvind.Ui

Item {
    id: bar
    signal back()
    signal showInfo()

    implicitHeight: 56

    RowLayout {
        anchors.fill: parent
        ToolButton {
            objectName: "backButton"
            contentItem: SvgIcon { path: "arrowBack"; color: Theme.text }
            onClicked: bar.back()
        }
        Text {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: Loc.texts.expressions
            color: Theme.text
            font.pixelSize: 18
            font.bold: true
        }
        ToolButton {
            objectName: "infoButton"
            contentItem: SvgIcon { path: "info"; color: Theme.text }
            onClicked: bar.showInfo()
        }
    }
}
