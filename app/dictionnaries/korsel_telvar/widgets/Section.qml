// A result group: a header box of the given colour with the title in white and an optional view at
// its end, spacing 5 at the sides and below; then its children. In a list view's section header it
// is used without children, so that the list keeps the header pinned until the next one pushes it.
import QtQuick
import QtQuick.Layouts
import Norvind.Theme

Item {
    id: section
    required property color color
    property string title
    property Component trailing: null
    default property alias children: body.data

    implicitHeight: header.height + 5 + body.implicitHeight
    width: parent ? parent.width : implicitWidth

    Rectangle {
        id: header
        x: 5
        width: section.width - 10
        height: 48
        radius: 10
        color: section.color
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            Text {
                Layout.fillWidth: true
                text: section.title
                color: Theme.onAccent
                font.pixelSize: 16
                elide: Text.ElideRight
            }
            Loader { sourceComponent: section.trailing }
        }
    }

    Column {
        id: body
        y: header.height + 5
        width: section.width
    }
}
