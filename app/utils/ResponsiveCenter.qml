// Centres its content and limits its width; the height is not limited.
import QtQuick

Item {
    id: rc
    property real maxWidth: 500
    default property alias content: holder.data
    Item {
        id: holder
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(rc.width, rc.maxWidth)
        height: rc.height
    }
}
