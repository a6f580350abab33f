// The text as tappable words: a box 200 high in the hover colour, scrolling, one wrapping row of
// pieces per line. A tap on a piece looks it up without ".", ",", "/" and ";"; a piece with nothing
// else opens nothing. When the sheet closes, the shared search returns to its initial state.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Norvind.TextTranslator
import Norvind.Theme
import Norvind.Ui

Rectangle {
    id: view
    property var lines: []

    implicitHeight: 200
    radius: 8
    // The hover colour of the theme's base style: the text colour, faintly.
    color: Qt.rgba(Theme.text.r, Theme.text.g, Theme.text.b, 0.06)

    function lookUp(piece: string) {
        const word = ClickableText.cleanPiece(piece)
        if (word.length > 0)
            lookUpSheet.open(word)
    }

    WordLookUp {
        id: lookUpSheet
    }

    Flickable {
        anchors.fill: parent
        anchors.margins: 8
        clip: true
        contentWidth: width
        contentHeight: rows.implicitHeight
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: rows
            width: parent.width
            spacing: 4
            Repeater {
                model: view.lines
                Flow {
                    id: row
                    required property string modelData
                    objectName: "textLine"
                    width: rows.width
                    Repeater {
                        model: ClickableText.pieces(row.modelData)
                        // The piece bounces, and is looked up 100 ms after the tap.
                        PressBounce {
                            id: piece
                            required property string modelData
                            objectName: "textPiece"
                            readonly property string text: label.text
                            actionDelay: 100
                            onActivated: view.lookUp(piece.modelData)
                            UserText {
                                id: label
                                text: piece.modelData + " "
                                color: Theme.text
                                font.pixelSize: 16
                            }
                        }
                    }
                }
            }
        }
    }
}
