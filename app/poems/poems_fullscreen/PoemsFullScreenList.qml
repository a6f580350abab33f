// The loaded poems one per page, side by side, from the one tapped on the poems screen; the last
// page asks the list holder for the next ones, which join as further pages.
pragma ComponentBehavior: Bound
import QtQuick
import Norvind.Poems
import Norvind.Theme
import Norvind.Ui
import Norvind.Utils

Item {
    id: page
    property string routeTransition
    property int currentIndex: 0
    property int filter: PoemBlocBridge.DateDescending
    readonly property PoemBlocBridge holder: PoemBlocs.poems

    function fetchNextPoems() {
        holder.fetch(filter)
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.background
    }
    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            GradientStop { position: 0; color: Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 0.15) }
            GradientStop { position: 1; color: Qt.rgba(Theme.background.r, Theme.background.g, Theme.background.b, 0.1) }
        }
    }

    ListView {
        id: pages
        objectName: "poemPages"
        anchors.fill: parent
        anchors.topMargin: 56
        visible: page.holder.status === PoemBlocBridge.Success && count > 0
        orientation: ListView.Horizontal
        snapMode: ListView.SnapOneItem
        highlightRangeMode: ListView.StrictlyEnforceRange
        highlightMoveDuration: 300
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        model: page.holder.poems
        delegate: PoemDetails {
            id: details
            required property PoemEntry entry
            width: pages.width
            height: pages.height
            poem: details.entry
        }
        // The poem tapped is the view's first current index, given before the view completes: set
        // from a completion handler, it met the view still settling on its own first index (0), which
        // the handler below then took as the page shown.
        currentIndex: page.currentIndex
        onCurrentIndexChanged: {
            if (currentIndex < 0)
                return
            page.currentIndex = currentIndex
            if (count > 0 && currentIndex === count - 1)
                page.fetchNextPoems()
        }
    }

    Text {
        anchors.centerIn: parent
        visible: page.holder.status === PoemBlocBridge.Success && pages.count === 0
        text: Loc.texts.empty
        color: Theme.text
    }

    IconButton {
        objectName: "backButton"
        x: 4
        y: 4
        contentItem: SvgIcon { path: "arrowBack"; color: Theme.text }
        onClicked: Globals.navKey.maybePop()
    }
}
