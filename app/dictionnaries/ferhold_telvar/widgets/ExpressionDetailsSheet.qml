// The details sheet of an expression: the phrase, its synonyms and antonym, every translation with
// its example, and the save and share chips. Opens at 55 % of the height, can be dragged between
// 30 % and 85 %, and follows the expression's saved flag, so a save or removal shows at once.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Norvind.Dictionary
import Norvind.Theme
import Norvind.Utils
import Norvind.Ui

BottomSheet {
    id: sheet
    property ExpressionEntry entry
    readonly property color redAccent: Theme.redAccent

    objectName: "expressionDetailsSheet"
    initialFraction: 0.55
    minFraction: 0.3
    maxFraction: 0.85
    onClosed: destroy()

    // The parts in the interface language, read when the sheet is made.
    readonly property var tags: entry ? entry.tags() : []
    readonly property var blocks: entry ? entry.blocks() : []

    Flickable {
        anchors.fill: parent
        contentHeight: column.implicitHeight + 32
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        ColumnLayout {
            id: column
            x: 20
            width: parent.width - 40
            spacing: 16

            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                Text {
                    objectName: "detailsWord"
                    Layout.fillWidth: true
                    text: sheet.entry ? sheet.entry.word : ""
                    color: Theme.text
                    font.pixelSize: 24
                    font.bold: true
                    wrapMode: Text.Wrap
                }
                // The French and English translations were machine-made: a note says so.
                SvgIcon {
                    id: note
                    objectName: "translatedNote"
                    Layout.alignment: Qt.AlignTop
                    visible: sheet.entry ? sheet.entry.showsTranslatedNote() : false
                    path: "info"
                    size: 20
                    color: Theme.text
                    opacity: 0.7
                    ToolTip.text: Loc.texts.translatedWithGPT
                    ToolTip.timeout: 15000
                    TapHandler { onTapped: note.ToolTip.visible = true }
                }
            }

            Flow {
                objectName: "tagRow"
                Layout.fillWidth: true
                visible: sheet.tags.length > 0
                spacing: 8
                Repeater {
                    model: sheet.tags
                    Rectangle {
                        id: tag
                        required property var modelData
                        readonly property color tint: modelData.kind === "ant" ? sheet.redAccent : Theme.primary
                        implicitWidth: tagRow.implicitWidth + 20
                        implicitHeight: tagRow.implicitHeight + 10
                        radius: 8
                        color: Qt.rgba(tint.r, tint.g, tint.b, 0.12)
                        Row {
                            id: tagRow
                            anchors.centerIn: parent
                            spacing: 6
                            Text { text: tag.modelData.kind; color: tag.tint; font.pixelSize: 13; font.bold: true }
                            Text { text: tag.modelData.text; color: tag.tint; font.pixelSize: 13 }
                        }
                    }
                }
            }

            Repeater {
                model: sheet.blocks
                ColumnLayout {
                    id: block
                    required property var modelData
                    objectName: "translationBlock"
                    Layout.fillWidth: true
                    spacing: 8
                    Text {
                        Layout.fillWidth: true
                        text: (block.modelData.number > 0 ? block.modelData.number + ". " : "") + block.modelData.text
                        color: Theme.text
                        font.pixelSize: 16
                        font.weight: Font.DemiBold
                        lineHeight: 1.5
                        wrapMode: Text.Wrap
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        visible: block.modelData.example.length > 0
                        spacing: 10
                        Rectangle {
                            Layout.fillHeight: true
                            Layout.preferredWidth: 2
                            color: Theme.text
                            opacity: 0.3
                        }
                        Text {
                            Layout.fillWidth: true
                            text: block.modelData.example
                            color: Theme.text
                            opacity: 0.6
                            font.pixelSize: 14
                            font.italic: true
                            wrapMode: Text.Wrap
                        }
                    }
                }
            }

            Row {
                Layout.alignment: Qt.AlignRight
                spacing: 8
                ActionChip {
                    objectName: "saveChip"
                    visible: sheet.entry ? sheet.entry.canBeSaved : false
                    readonly property bool saved: sheet.entry ? sheet.entry.isSaved : false
                    icon: saved ? "bookmark" : "bookmarkBorder"
                    label: saved ? Loc.texts.saved : Loc.texts.save
                    onTapped: saved ? confirm.open() : sheet.entry.save()
                }
                ActionChip {
                    objectName: "shareChip"
                    icon: "share"
                    label: Loc.texts.share
                    onTapped: sheet.entry.share()
                }
            }
        }
    }

    RemoveFavouriteDialog {
        id: confirm
        objectName: "removeDialog"
        Component.onCompleted: OverlayStack.track(confirm)
        onAccepted: sheet.entry.remove()
    }
}
