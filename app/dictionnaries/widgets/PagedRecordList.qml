// A paged list of records (the phrasebook's expressions, the proverbs) by its holder's state: the
// skeleton while nothing is loaded, the cards with a loading row while the list goes on, the
// nothing-found view, or the failure with a retry. The next page is asked for at the far end of the
// list, and whenever the loading row comes into view (a list shorter than the view has no far end to
// scroll to). The cards that appear with the first page of the full list slide in one after another
// (`staggering`, for the card's entrance); later rows, and letter lists, just appear.
import QtQuick
import Norvind.Dictionary
import Norvind.Theme
import Norvind.Utils
import Norvind.Ui

Item {
    id: view
    property PagedListBridge holder
    // The records shown, and one card per record (given `entry` and `index`).
    property RecordListModel model
    property Component delegate
    property string listObjectName
    readonly property bool staggering: list.staggering
    readonly property int status: holder ? holder.status : PagedListBridge.Initial
    readonly property bool isList: status === PagedListBridge.Success || status === PagedListBridge.ByLetterSuccess
    readonly property int count: model ? model.count : 0

    function checkEnd() {
        if (!list.visible || !view.holder || view.holder.hasReachedMax)
            return
        const atFarEnd = list.atYEnd && list.contentY - list.originY > 0
        const footer = list.footerItem
        const loadingRowShown = footer !== null && footer.height > 0 && footer.y < list.contentY + list.height
        if (atFarEnd || loadingRowShown)
            view.holder.fetch()
    }

    // Checks once the list has laid out its new rows.
    Timer {
        id: endCheck
        interval: 0
        onTriggered: view.checkEnd()
    }

    ListShimmer {
        anchors.fill: parent
        rows: 12
        visible: view.status === PagedListBridge.Initial
    }

    NothingFoundWidget {
        anchors.centerIn: parent
        width: parent.width
        visible: view.isList && view.count === 0
    }

    ListView {
        id: list
        objectName: view.listObjectName
        property bool staggering: false
        anchors.fill: parent
        visible: view.isList && view.count > 0
        model: view.model
        boundsBehavior: Flickable.DragAndOvershootBounds
        clip: true
        onContentYChanged: view.checkEnd()
        onHeightChanged: endCheck.restart()
        delegate: view.delegate
        // qmllint disable unqualified
        footer: Item {
            width: list.width
            height: view.holder && !view.holder.hasReachedMax ? dots.height + 16 : 0
            visible: height > 0
            LoadingDots { id: dots; anchors.centerIn: parent }
        }
        // qmllint enable unqualified
        Timer {
            id: staggerEnd
            interval: 300
            onTriggered: list.staggering = false
        }
        Connections {
            target: view.holder
            property int shown: 0
            function onStateChanged() {
                const status = view.holder.status
                if (status === PagedListBridge.Success && shown === 0 && view.count > 0) {
                    list.staggering = true
                    staggerEnd.restart()
                }
                // A letter's list of up to a page is shown from its top.
                if (status === PagedListBridge.ByLetterSuccess && view.count <= 80)
                    list.positionViewAtBeginning()
                shown = view.isList ? view.count : 0
                endCheck.restart()
            }
        }
    }

    Column {
        anchors.centerIn: parent
        width: parent.width - 32
        spacing: 16
        visible: view.status === PagedListBridge.Failure
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: Loc.texts.failedToLoad
            color: Theme.text
            wrapMode: Text.Wrap
        }
        TextButton {
            objectName: "retryButton"
            anchors.horizontalCenter: parent.horizontalCenter
            text: Loc.texts.scanTryAgain
            onClicked: view.holder.retry()
        }
    }
}
