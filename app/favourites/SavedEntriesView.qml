// One favourites tab by its loader's state: a progress indicator while reading, the rows, the
// "noFavourites" text when nothing is saved, or "failedToLoad" when a read failed. The loader reads
// once, when the view is made.
import QtQuick
import QtQuick.Controls
import Norvind.Favourites
import Norvind.Theme
import Norvind.Utils

Item {
    id: view
    property SavedEntriesLoader loader
    // One row per entry (given `entry`).
    property Component delegate
    readonly property int status: loader ? loader.status : SavedEntriesLoader.Loading
    readonly property int count: loader ? loader.count : 0

    Component.onCompleted: if (loader) loader.load()

    BusyIndicator {
        anchors.centerIn: parent
        visible: view.status === SavedEntriesLoader.Loading
        running: visible
    }

    Text {
        objectName: "emptyText"
        anchors.centerIn: parent
        width: parent.width - 32
        horizontalAlignment: Text.AlignHCenter
        visible: text.length > 0
        text: view.status === SavedEntriesLoader.Failed ? Loc.texts.failedToLoad
              : view.status === SavedEntriesLoader.Loaded && view.count === 0 ? Loc.texts.noFavourites : ""
        color: Theme.text
        font.pixelSize: 16
        wrapMode: Text.Wrap
    }

    ListView {
        objectName: "savedList"
        anchors.fill: parent
        visible: view.status === SavedEntriesLoader.Loaded && view.count > 0
        clip: true
        boundsBehavior: Flickable.DragAndOvershootBounds
        model: view.loader ? view.loader.entries : null
        delegate: view.delegate
    }
}
