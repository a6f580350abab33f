// The cleaning pairs waiting for review, newest first, 20 a page: each card with its author, the
// Russian and Chechen texts, and accept and delete, both confirmed first.
pragma ComponentBehavior: Bound
import QtQuick
import Norvind.AdminPanel
import Norvind.Cleaning
import Norvind.Theme
import Norvind.Ui
import Norvind.Utils

Item {
    id: screen
    readonly property color acceptColor: Theme.teal
    readonly property color deleteColor: Theme.red
    readonly property color russianColor: Theme.blue

    ModerationQueue {
        id: queue
        kind: ModerationKind.Cleans
    }

    component LangLabel: Row {
        id: label
        property string code
        property color accent
        property string text
        width: parent ? parent.width : 0
        spacing: 10
        Rectangle {
            id: tag
            width: 34
            height: 22
            radius: 6
            color: Qt.rgba(label.accent.r, label.accent.g, label.accent.b, 0.15)
            Text {
                anchors.centerIn: parent
                text: label.code
                color: label.accent
                font.pixelSize: 11
                font.bold: true
            }
        }
        UserText {
            width: label.width - tag.width - label.spacing
            anchors.verticalCenter: tag.verticalCenter
            text: label.text
            color: Theme.text
            font.pixelSize: 15
            wrapMode: Text.Wrap
        }
    }

    LivePagedListView {
        anchors.fill: parent
        model: queue.list
        spacing: 12
        topMargin: 12
        bottomMargin: 12
        emptyView: ModerationEmptyState {
            objectName: "cleansEmpty"
            icon: "cleaningBrush"
            text: "No pending cleans"
        }
        delegate: Item {
            id: entryItem
            required property sentenceRow entry
            required property string documentId
            required property bool readable
            required property int index
            width: ListView.view.width
            height: card.height

            Rectangle {
                id: card
                objectName: "cleanCard"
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
                    spacing: 10
                    Row {
                        width: parent.width
                        spacing: 8
                        SvgIcon {
                            id: personIcon
                            path: "person"
                            color: Qt.rgba(Theme.text.r, Theme.text.g, Theme.text.b, 0.6)
                            size: 18
                        }
                        UserText {
                            objectName: "cleanAuthor"
                            width: parent.width - personIcon.width - 8
                            anchors.verticalCenter: personIcon.verticalCenter
                            text: entryItem.readable && entryItem.entry.authorEmail.length > 0
                                  ? entryItem.entry.authorEmail : "Unknown"
                            color: Qt.rgba(Theme.text.r, Theme.text.g, Theme.text.b, 0.6)
                            font.pixelSize: 13
                            elide: Text.ElideRight
                            maximumLineCount: 1
                        }
                    }
                    LangLabel {
                        visible: entryItem.readable
                        code: "RU"
                        accent: screen.russianColor
                        text: entryItem.readable ? entryItem.entry.russian : ""
                    }
                    LangLabel {
                        visible: entryItem.readable
                        code: "CE"
                        accent: screen.acceptColor
                        text: entryItem.readable ? entryItem.entry.chechen : ""
                    }
                    Text {
                        visible: !entryItem.readable
                        text: "Untitled"
                        color: Theme.text
                        font.pixelSize: 15
                        font.weight: Font.DemiBold
                    }
                    Row {
                        anchors.right: parent.right
                        spacing: 8
                        ModerationActionButton {
                            objectName: "acceptButton"
                            visible: entryItem.readable
                            icon: "check"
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
