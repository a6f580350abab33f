// The poems users submitted and that wait for approval, newest first, 20 a page: each card with its
// title, author and text, and accept and delete, both confirmed first.
pragma ComponentBehavior: Bound
import QtQuick
import Norvind.AdminPanel
import Norvind.Theme
import Norvind.Ui
import Norvind.Utils

Item {
    id: screen
    readonly property color acceptColor: Theme.teal
    readonly property color deleteColor: Theme.red

    ModerationQueue {
        id: queue
        kind: ModerationKind.Poems
    }

    LivePagedListView {
        anchors.fill: parent
        model: queue.list
        spacing: 12
        topMargin: 12
        bottomMargin: 12
        emptyView: ModerationEmptyState {
            objectName: "poemsEmpty"
            icon: "openBook"
            text: "No pending poems"
        }
        delegate: Item {
            id: entryItem
            required property poemSubmissionRow entry
            required property string documentId
            required property bool readable
            required property int index
            width: ListView.view.width
            height: card.height

            Rectangle {
                id: card
                objectName: "poemSubmissionCard"
                x: 12
                width: parent.width - 24
                height: body.implicitHeight + 32
                radius: 16
                color: Qt.rgba(Theme.card.r, Theme.card.g, Theme.card.b, Theme.dark ? 0.35 : 1)
                border.width: Theme.dark ? 0 : 1
                border.color: Qt.rgba(Theme.text.r, Theme.text.g, Theme.text.b, 0.08)

                Column {
                    id: body
                    x: 16
                    y: 16
                    width: parent.width - 32
                    spacing: 12
                    Row {
                        width: parent.width
                        spacing: 12
                        Rectangle {
                            id: bookBadge
                            width: 40
                            height: 40
                            radius: 10
                            color: Qt.alpha(Theme.teal, 0.15)
                            SvgIcon {
                                anchors.centerIn: parent
                                path: "openBook"
                                color: screen.acceptColor
                                size: 22
                            }
                        }
                        UserText {
                            objectName: "poemTitle"
                            anchors.verticalCenter: parent.verticalCenter
                            width: parent.width - bookBadge.width - 24 - (chip.visible ? chip.width : 0)
                            text: entryItem.readable && entryItem.entry.title.length > 0 ? entryItem.entry.title : "Untitled"
                            color: Theme.text
                            font.pixelSize: 17
                            font.weight: Font.DemiBold
                            elide: Text.ElideRight
                            maximumLineCount: 1
                        }
                        Rectangle {
                            id: chip
                            objectName: "authorChip"
                            anchors.verticalCenter: parent.verticalCenter
                            visible: entryItem.readable && entryItem.entry.author.length > 0
                            width: Math.min(160, authorText.implicitWidth + 20)
                            height: 26
                            radius: 13
                            color: Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 0.12)
                            UserText {
                                id: authorText
                                anchors.centerIn: parent
                                width: parent.width - 20
                                horizontalAlignment: Text.AlignHCenter
                                text: entryItem.readable ? entryItem.entry.author : ""
                                color: Theme.primary
                                font.pixelSize: 12
                                elide: Text.ElideRight
                            }
                        }
                    }
                    UserText {
                        objectName: "poemContent"
                        width: parent.width
                        visible: text.length > 0
                        text: entryItem.readable ? entryItem.entry.content : ""
                        color: Qt.rgba(Theme.text.r, Theme.text.g, Theme.text.b, 0.85)
                        font.pixelSize: 14
                        wrapMode: Text.Wrap
                        maximumLineCount: 8
                        elide: Text.ElideRight
                    }
                    Row {
                        anchors.right: parent.right
                        spacing: 8
                        ModerationActionButton {
                            objectName: "acceptButton"
                            visible: entryItem.readable
                            icon: "checkCircle"
                            label: Loc.texts.accept
                            accent: screen.acceptColor
                            onTriggered: acceptDialog.ask(entryItem.documentId)
                        }
                        ModerationActionButton {
                            objectName: "deleteButton"
                            icon: "delete"
                            label: Loc.texts.delete
                            accent: screen.deleteColor
                            onTriggered: deleteDialog.ask(entryItem.documentId)
                        }
                    }
                }
            }
        }
    }

    ConfirmDialog {
        id: acceptDialog
        objectName: "acceptDialog"
        property string documentId
        function ask(id) { documentId = id; open() }
        title: Loc.texts.accept
        confirmText: Loc.texts.accept
        confirmColor: screen.acceptColor
        onConfirmed: queue.accept(documentId)
    }
    ConfirmDialog {
        id: deleteDialog
        objectName: "deleteDialog"
        property string documentId
        function ask(id) { documentId = id; open() }
        title: Loc.texts.delete
        confirmText: Loc.texts.delete
        confirmColor: screen.deleteColor
        onConfirmed: queue.remove(documentId)
    }
}
