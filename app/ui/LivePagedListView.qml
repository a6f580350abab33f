// The view of a live paged list: the loading view until the first result, the error view when
// listening fails, the empty view with no document, else the entries. Building the last entry asks
// the list for its next page; while more exist a loading row closes the list (the sentinel).
// The three views are items the user may replace; each is centred and shown in its state.
// Not a bound document: Qt 6.4's list views build their footer in a context of their own, which a
// bound component refuses, so the loading row would never be built. The footer reaches its list
// through the attached ListView.view instead of the ids around it.
import QtQuick
import QtQuick.Controls
import Norvind.Theme
import Norvind.Ui

Item {
    id: view
    required property LivePagedList model
    // Each entry: required properties entry (the owner's row type), documentId, readable and index.
    property Component delegate
    property Item loadingView: LoadingDots {}
    property Item errorView: Column {
        spacing: 8
        SvgIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            path: "error"
            color: Theme.red
            size: 48
        }
        Text {
            objectName: "listErrorText"
            width: Math.min(view.width - 32, implicitWidth)
            anchors.horizontalCenter: parent.horizontalCenter
            horizontalAlignment: Text.AlignHCenter
            text: view.model.errorText
            color: Theme.text
            wrapMode: Text.Wrap
        }
    }
    property Item emptyView: NothingFoundWidget { width: view.width }
    property real spacing: 0
    property alias list: list
    property alias topMargin: list.topMargin
    property alias bottomMargin: list.bottomMargin
    readonly property string shown: model.status === LivePagedList.Loading ? "loading"
                                  : model.status === LivePagedList.Failed ? "error"
                                  : model.count === 0 ? "empty" : "list"

    function place(item, state) {
        if (!item)
            return
        item.parent = view
        item.anchors.centerIn = view
        item.visible = Qt.binding(() => view.shown === state)
    }
    Component.onCompleted: {
        place(loadingView, "loading")
        place(errorView, "error")
        place(emptyView, "empty")
    }

    ListView {
        id: list
        objectName: "livePagedList"
        anchors.fill: parent
        visible: view.shown === "list"
        model: view.model
        delegate: view.delegate
        spacing: view.spacing
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}
        footer: Item {
            id: sentinel
            readonly property bool more: (ListView.view.model as LivePagedList).hasMore
            width: ListView.view.width
            height: more ? 56 : 0
            LoadingDots {
                anchors.centerIn: parent
                size: 24
                visible: sentinel.more
            }
        }
        // The last shown entry, once built, asks for the next page.
        function checkLast() {
            if (count > 0 && itemAtIndex(count - 1) !== null)
                view.model.entryBuilt(count - 1)
        }
        onCountChanged: check.restart()
        onContentYChanged: checkLast()
        onHeightChanged: check.restart()
        Timer {
            id: check
            interval: 0
            onTriggered: list.checkLast()
        }
    }
}
