// Opens the word look-up sheet from any page: put one in the page and call open(word). When the
// sheet closes, in any way (a tap outside, a drag down, Escape), and this page is still there, the
// shared search returns to its initial state (onBottomSheetClosed), so the dictionary page shows
// its own lists again.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Norvind.Dictionary
import Norvind.TextTranslator

Item {
    id: lookUp
    // The sheet open now, if any.
    property BottomSheetWord sheet: null

    function open(word: string): BottomSheetWord {
        const made = sheetComponent.createObject(Overlay.overlay, { word: word }) as BottomSheetWord
        lookUp.sheet = made
        made.open()
        return made
    }

    Component.onDestruction: {
        const open = lookUp.sheet
        lookUp.sheet = null
        if (open)
            open.destroy()
    }

    function onBottomSheetClosed() {
        DictionaryBlocs.search.cancel()
    }

    Component {
        id: sheetComponent
        BottomSheetWord {
            id: made
            onClosed: {
                // Not when the page is going: the sheet then goes with it.
                if (lookUp.sheet === made) {
                    lookUp.sheet = null
                    lookUp.onBottomSheetClosed()
                }
                made.destroy()
            }
        }
    }
}
