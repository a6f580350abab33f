// The information sheet of the dictionary page: the two dictionaries, the legend of the Korven
// prefixes, and how the search works. A modal sheet that opens at 0.4 of the height and can be
// dragged between 0.4 and 0.9, by its handle or by its content.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Norvind.Base
import Norvind.Theme
import Norvind.Utils
import Norvind.Ui

Popup {
    id: sheet
    readonly property color textColor: Theme.text
    property real fraction: 0.4

    parent: Overlay.overlay
    modal: true
    Overlay.modal: Rectangle { color: Theme.dim }
    x: 0
    width: parent ? parent.width : 400
    height: (parent ? parent.height : 600) * fraction
    y: (parent ? parent.height : 600) - height
    padding: 0
    onOpened: fraction = 0.4
    Component.onCompleted: OverlayStack.track(sheet)

    background: Rectangle {
        color: Theme.background
        radius: 16
    }

    // The texts are looked up once, when the sheet is made.
    readonly property var texts: ({
        korvenInfoTitle: Loc.tr("korvenInfoTitle"), korvenInfoAuthor: Loc.tr("korvenInfoAuthor"),
        korvenInfoSubtitle: Loc.tr("korvenInfoSubtitle"), korvenInfoGeneral: Loc.tr("korvenInfoGeneral"),
        korvenInfoPrefixes: Loc.tr("korvenInfoPrefixes"),
        selmirInfoTitle: Loc.tr("selmirInfoTitle"), selmirInfoAuthor: Loc.tr("selmirInfoAuthor"),
        selmirInfoSubtitle: Loc.tr("selmirInfoSubtitle"), selmirInfoGeneral: Loc.tr("selmirInfoGeneral"),
        howSearchWorks: Loc.tr("howSearchWorks"), completeResearch: Loc.tr("completeResearch"),
        orthographicCorrection: Loc.tr("orthographicCorrection"), automatedTranslation: Loc.tr("automatedTranslation"),
        revisedConventions: Loc.tr("revisedConventions"), integrationOfReligiousTexts: Loc.tr("integrationOfReligiousTexts")
    })

    // Moves the sheet and its content by a vertical drag of dy pixels (negative: upwards), as one
    // gesture: upwards the sheet grows to 0.9 before the content scrolls; downwards the content
    // scrolls back to its top before the sheet shrinks to 0.4.
    function dragBy(dy) {
        const h = sheet.parent ? sheet.parent.height : 600
        const maxScroll = Math.max(0, content.contentHeight - content.height)
        if (dy < 0) {
            const grow = Math.min(-dy, (0.9 - sheet.fraction) * h)
            sheet.fraction = Math.min(0.9, sheet.fraction + grow / h)
            content.contentY = Math.min(maxScroll, content.contentY + (-dy - grow))
        } else if (dy > 0) {
            const scroll = Math.min(dy, content.contentY)
            content.contentY -= scroll
            sheet.fraction = Math.max(0.4, sheet.fraction - (dy - scroll) / h)
        }
    }

    // The handle at the top.
    Rectangle {
        id: handle
        z: 2
        anchors.horizontalCenter: parent.horizontalCenter
        y: 8
        width: 40
        height: 4
        radius: 2
        color: Theme.muted
    }

    // Dragging anywhere on the sheet, the 24 px handle strip as well as the content.
    DragHandler {
        objectName: "sheetDrag"
        target: null
        xAxis.enabled: false
        property real lastY: 0
        onActiveChanged: lastY = 0
        onTranslationChanged: {
            sheet.dragBy(translation.y - lastY)
            lastY = translation.y
        }
    }
    WheelHandler {
        onWheel: (event) => {
            const maxScroll = Math.max(0, content.contentHeight - content.height)
            content.contentY = Math.max(0, Math.min(maxScroll, content.contentY - event.angleDelta.y / 2))
        }
    }

    Flickable {
        id: content
        objectName: "sheetContent"
        anchors.fill: parent
        anchors.topMargin: 24
        contentHeight: column.implicitHeight + 32
        clip: true
        // The sheet's drag handler moves the content, so that one gesture can resize and scroll.
        interactive: false

        ColumnLayout {
            id: column
            x: 16
            width: parent.width - 32
            spacing: 12

            component InfoText: Text {
                Layout.fillWidth: true
                color: sheet.textColor
                font.pixelSize: 12
                wrapMode: Text.Wrap
            }
            component Block: RowLayout {
                id: block
                property string cover
                property string title
                property string author
                property string subtitle
                property string general
                Layout.fillWidth: true
                spacing: 12
                Image {
                    Layout.alignment: Qt.AlignTop
                    source: Assets.url(block.cover)
                    sourceSize.height: 130
                    Layout.preferredHeight: 130
                    fillMode: Image.PreserveAspectFit
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignTop
                    spacing: 4
                    Text {
                        Layout.fillWidth: true
                        text: block.title
                        color: sheet.textColor
                        font.pixelSize: 16
                        font.bold: true
                        clip: true
                        elide: Text.ElideRight
                    }
                    InfoText { text: block.author }
                    InfoText { text: block.subtitle; color: Theme.muted }
                    InfoText { text: block.general }
                }
            }

            Block {
                cover: "assets/images/dictionnaries_covers/korven.png"
                title: sheet.texts.korvenInfoTitle
                author: sheet.texts.korvenInfoAuthor
                subtitle: sheet.texts.korvenInfoSubtitle
                general: sheet.texts.korvenInfoGeneral
            }

            // "Légende": expandable.
            ColumnLayout {
                id: legend
                property bool expanded: false
                Layout.fillWidth: true
                RowLayout {
                    Layout.fillWidth: true
                    Text {
                        Layout.fillWidth: true
                        text: "Légende"
                        color: sheet.textColor
                        font.pixelSize: 14
                    }
                    SvgIcon {
                        path: "expandMore"
                        color: sheet.textColor
                        rotation: legend.expanded ? 180 : 0
                    }
                    TapHandler { onTapped: legend.expanded = !legend.expanded }
                }
                InfoText {
                    visible: legend.expanded
                    text: sheet.texts.korvenInfoPrefixes
                }
            }

            Rectangle { Layout.fillWidth: true; height: 1; color: Theme.muted; opacity: 0.5 }

            Block {
                cover: "assets/images/dictionnaries_covers/selmir.png"
                title: sheet.texts.selmirInfoTitle
                author: sheet.texts.selmirInfoAuthor
                subtitle: sheet.texts.selmirInfoSubtitle
                general: sheet.texts.selmirInfoGeneral
            }

            Rectangle { Layout.fillWidth: true; height: 1; color: Theme.muted; opacity: 0.5 }

            Text {
                Layout.fillWidth: true
                text: sheet.texts.howSearchWorks
                color: sheet.textColor
                font.pixelSize: 16
                font.bold: true
                wrapMode: Text.Wrap
            }
            InfoText { text: sheet.texts.completeResearch }
            InfoText { text: sheet.texts.orthographicCorrection }
            InfoText { text: sheet.texts.automatedTranslation }
            InfoText { text: sheet.texts.revisedConventions }
            InfoText { text: sheet.texts.integrationOfReligiousTexts }
        }
    }
}
