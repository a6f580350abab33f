// Reports the poem once the user confirms; the success message shows once the report is written.
import QtQuick
import QtQuick.Controls
import Norvind.Poems

ToolButton {
    id: button
    objectName: "reportButton"
    property PoemEntry poem
    contentItem: Item {
        implicitWidth: 24
        implicitHeight: 24
        PoemIcon { anchors.centerIn: parent; path: "report"; color: Qt.rgba(1, 0, 0, 0.7) }
    }
    onClicked: button.poem.report()
}
