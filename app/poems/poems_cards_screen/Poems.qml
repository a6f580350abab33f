// The poems screen: the approved poems as a pile of cards or as a list, in the order chosen from the
// menu (newest, oldest, most liked), and the button that opens the submission sheet. The list lives
// in the app-wide holder, so coming back shows it as it was left, in its order.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Norvind.Poems
import Norvind.Theme
import Norvind.Ui
import Norvind.Utils

Item {
    id: page
    property string routeTransition
    readonly property PoemBlocBridge holder: PoemBlocs.poems
    // The screen resumes the order of the list the holder keeps.
    property int filter: holder.order
    property bool cards: true

    function fetchNextPoems() {
        holder.fetch(filter)
    }
    function chooseOrder(choice) {
        holder.reinitialize()
        filter = holder.nextFilter(filter, choice)
        fetchNextPoems()
    }

    Component.onCompleted: {
        if (holder.status === PoemBlocBridge.Initial)
            holder.fetch(PoemBlocBridge.DateDescending)
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.background
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.preferredHeight: 56
            IconButton {
                objectName: "backButton"
                contentItem: SvgIcon { path: "arrowBack"; color: Theme.text }
                onClicked: Globals.navKey.maybePop()
            }
            Text {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: Loc.texts.poems
                color: Theme.text
                font.pixelSize: 18
                font.bold: true
            }
            IconButton {
                objectName: "viewToggle"
                onClicked: page.cards = !page.cards
                contentItem: Item {
                    implicitWidth: 24
                    implicitHeight: 24
                    SvgIcon {
                        anchors.centerIn: parent
                        path: "list"
                        color: Theme.primary
                        opacity: page.cards ? 1 : 0
                        Behavior on opacity { NumberAnimation { duration: 200 } }
                    }
                    SvgIcon {
                        anchors.centerIn: parent
                        path: "carousel"
                        color: Theme.primary
                        opacity: page.cards ? 0 : 1
                        Behavior on opacity { NumberAnimation { duration: 200 } }
                    }
                }
            }
            IconButton {
                objectName: "orderButton"
                contentItem: SvgIcon { path: "filter"; color: Theme.muted }
                onClicked: orderMenu.popup()
                ThemedMenu {
                    id: orderMenu
                    objectName: "orderMenu"
                    ThemedMenuItem {
                        objectName: "orderByLikes"
                        text: "Likes"
                        height: 48
                        onTriggered: page.chooseOrder("likes")
                    }
                    ThemedMenuItem {
                        objectName: "orderByDate"
                        text: "Date"
                        height: 48
                        onTriggered: page.chooseOrder("date")
                    }
                }
            }
        }

        ResponsiveCenter {
            Layout.fillWidth: true
            Layout.fillHeight: true
            maxWidth: 800

            Item {
                anchors.fill: parent
                anchors.margins: 12
                readonly property bool loading: page.holder.status === PoemBlocBridge.Initial
                                                || page.holder.status === PoemBlocBridge.Loading
                readonly property bool success: page.holder.status === PoemBlocBridge.Success

                BusyIndicator {
                    anchors.centerIn: parent
                    running: parent.loading
                    visible: running
                }
                Text {
                    objectName: "poemsMessage"
                    anchors.centerIn: parent
                    visible: page.holder.status === PoemBlocBridge.Failure
                             || (parent.success && page.holder.poems.count === 0)
                    text: page.holder.status === PoemBlocBridge.Failure ? Loc.texts.thereIsErrorPleaseTryLater
                                                                        : Loc.texts.empty
                    color: Theme.text
                }
                BuildSwiper {
                    id: swiper
                    objectName: "swiper"
                    anchors.fill: parent
                    visible: opacity > 0
                    opacity: parent.success && page.cards && page.holder.poems.count > 0 ? 1 : 0
                    Behavior on opacity { NumberAnimation { duration: 300 } }
                    poems: page.holder.poems
                    filter: page.filter
                    onFetchNext: page.fetchNextPoems()
                    // Switching views starts the pile at its first card again.
                    Connections {
                        target: page
                        function onCardsChanged() { swiper.currentIndex = 0 }
                    }
                }
                PoemListView {
                    objectName: "list"
                    anchors.fill: parent
                    visible: opacity > 0
                    opacity: parent.success && !page.cards && page.holder.poems.count > 0 ? 1 : 0
                    Behavior on opacity { NumberAnimation { duration: 300 } }
                    poems: page.holder.poems
                    filter: page.filter
                    onFetchNext: page.fetchNextPoems()
                }
            }
        }
    }

    RoundButton {
        objectName: "addPoemButton"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 20
        width: 56
        height: 56
        background: Rectangle { radius: width / 2; color: Theme.primary }
        contentItem: Item { SvgIcon { anchors.centerIn: parent; path: "add"; color: Theme.onAccent } }
        onClicked: submission.open()
    }

    PoemSubmission {
        id: submission
        objectName: "poemSubmission"
    }
}
