// The secondary-click area around a list entry: a right click shows the entry's menu at the click
// through the list's shared controller; a tap while that menu is shown removes it.
import QtQuick
import QtQuick.Controls

Item {
    id: region
    required property ContextMenuController controller
    // Makes the menu for a click at a point of the window.
    required property Component menu
    default property alias content: holder.data
    property Popup shown: null
    implicitHeight: holder.childrenRect.height

    // Under the content, which takes only the primary button.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.RightButton
        onClicked: (mouse) => region.show(region.mapToItem(null, mouse.x, mouse.y))
    }

    Item {
        id: holder
        anchors.fill: parent
    }

    function show(at: point) {
        const popup = menu.createObject(Overlay.overlay, { clickY: at.y })
        if (!popup)
            return
        shown = popup
        controller.show(popup)
    }

    function hide() {
        if (shown && controller.current === shown)
            controller.hide()
    }

    Component.onDestruction: hide()
}
