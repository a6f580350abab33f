// The context menu of a post: centred across the window at the height of the click; "delete" for
// an administrator and the post's author, "report" for everyone.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Norvind.Forum
import Norvind.Theme
import Norvind.Ui
import Norvind.Utils

Popup {
    id: menu
    objectName: "postContextMenu"
    required property postRow post
    required property ForumScreenController forum
    property real clickY: 0
    signal deleteRequested()
    signal reportRequested()

    readonly property real available: parent ? parent.width : 400
    x: (available - width) / 2
    y: clickY
    width: 200
    padding: 0
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    background: MenuPanel {}

    component MenuRow: ItemDelegate {
        id: row
        required property string label
        required property string iconPath
        Layout.fillWidth: true
        height: 48
        background: Rectangle {
            color: row.hovered ? Qt.rgba(Theme.text.r, Theme.text.g, Theme.text.b, 0.06) : "transparent"
        }
        contentItem: RowLayout {
            spacing: 8
            Text {
                Layout.fillWidth: true
                text: row.label
                color: Theme.text
                font.pixelSize: 14
            }
            SvgIcon {
                path: row.iconPath
                size: 20
                color: Theme.red
            }
        }
    }

    contentItem: ColumnLayout {
        spacing: 0
        MenuRow {
            objectName: "deletePostItem"
            visible: menu.forum.canDeletePost(menu.post.authorEmail)
            label: Loc.texts.delete
            iconPath: "delete"
            onClicked: {
                menu.close()
                menu.deleteRequested()
            }
        }
        MenuRow {
            objectName: "reportPostItem"
            label: Loc.texts.report
            iconPath: "report"
            onClicked: {
                menu.forum.reportPost(menu.post.content, menu.post.language, menu.post.id)
                menu.close()
            }
        }
    }
}
