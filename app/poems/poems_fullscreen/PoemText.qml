// The poem's text, centred and selectable, in Marmelad. Its selection menu starts with "Гочдан",
// which looks the selected part up in the dictionaries in a sheet; closing the sheet returns the
// shared dictionary search to its start.
import QtQuick
import Norvind.Poems
import Norvind.TextTranslator
import Norvind.Theme
import Norvind.Ui

TextEdit {
    id: poemText
    objectName: "poemText"
    readOnly: true
    selectByMouse: true
    wrapMode: TextEdit.Wrap
    horizontalAlignment: TextEdit.AlignHCenter
    color: Theme.text
    selectionColor: Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 0.5)
    font.family: PoemFonts.text
    font.pixelSize: 17
    textFormat: TextEdit.PlainText

    // The selected part when the menu opened (the menu may clear the selection as it takes focus).
    property string chosen

    function lookUp() {
        selectionMenu.close()
        wordLookUp.open(chosen)
    }

    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: (point) => {
            poemText.chosen = poemText.selectedText
            selectionMenu.popup()
        }
    }

    ThemedMenu {
        id: selectionMenu
        objectName: "selectionMenu"
        ThemedMenuItem {
            objectName: "lookUpItem"
            text: "Гочдан"
            onTriggered: poemText.lookUp()
        }
        ThemedMenuItem {
            text: "Copy"
            enabled: poemText.chosen !== ""
            onTriggered: poemText.copy()
        }
        ThemedMenuItem {
            text: "Select all"
            onTriggered: poemText.selectAll()
        }
    }

    // Closing the sheet returns the shared dictionary search to its start.
    WordLookUp {
        id: wordLookUp
        objectName: "wordLookUp"
    }
}
