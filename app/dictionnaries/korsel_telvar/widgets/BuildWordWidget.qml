// Any word entry, by the word's kind, with its dictionary's badge.
import QtQuick
import Norvind.Dictionary

Loader {
    id: loader
    property WordEntry entry
    property string searchText: ""
    width: parent ? parent.width : implicitWidth
    sourceComponent: !entry ? null : entry.kind === WordEntry.Custom ? customView
                     : entry.kind === WordEntry.Selmir ? selmirView : korvenView

    Component { id: korvenView; BuildKorvenWordWidget { badge: true } }
    Component { id: selmirView; BuildSelmirWordWidget { badge: true } }
    Component { id: customView; BuildCustomWordWidget {} }
    // The card follows the loader's width, entry and search text.
    onLoaded: {
        item.width = Qt.binding(() => loader.width)
        item.entry = Qt.binding(() => loader.entry)
        item.searchText = Qt.binding(() => loader.searchText)
    }
}
