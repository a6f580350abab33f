// Any word entry, by the word's kind, with its dictionary's badge.
import QtQuick

Loader {
    id: loader
    property var entry
    property string searchText: ""
    width: parent ? parent.width : implicitWidth
    sourceComponent: !entry ? null : entry.kind === "custom" ? customView
                     : entry.kind === "selmir" ? selmirView : korvenView

    Component { id: korvenView; BuildKorvenWordWidget { entry: loader.entry; searchText: loader.searchText; badge: true } }
    Component { id: selmirView; BuildSelmirWordWidget { entry: loader.entry; searchText: loader.searchText; badge: true } }
    Component { id: customView; BuildCustomWordWidget { entry: loader.entry; searchText: loader.searchText } }
    onLoaded: item.width = Qt.binding(() => loader.width)
}
