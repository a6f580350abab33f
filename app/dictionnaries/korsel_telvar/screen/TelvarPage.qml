// The dictionary page: one search field over the Korven and Selmir tabs. Typing searches every
// dictionary at once; with no search, each tab shows its own dictionary's list. The alphabetical
// index bar sits at the right edge of each tab.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Norvind.AlphabetListView
import Norvind.Dictionary
import Norvind.Theme
import Norvind.Utils
import Norvind.Ui

Item {
    id: page
    // The route text of "/dictionary/:processedTextSearch"; absent for "/dictionary".
    property var processedTextSearch: null
    property string routeTransition

    TelvarPageController {
        id: controller
        processedTextSearch: page.processedTextSearch
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.background
    }

    Component.onCompleted: {
        const text = controller.open()
        if (controller.hasRouteText) {
            field.text = text
            field.cursorPosition = text.length
            controller.searchRouteText()
        }
    }
    Component.onDestruction: controller.dispose()

    focus: true
    Keys.onBackPressed: (event) => {
        event.accepted = true
        if (controller.backRequest(field.activeFocus))
            field.focus = false
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        TelvarAppBar {
            id: appBar
            Layout.fillWidth: true
            onBack: controller.backAction()
            onShowInfo: infoSheet.open()
        }

        Item {
            id: fieldRow
            Layout.fillWidth: true
            Layout.preferredHeight: 64
            TextField {
                id: field
                objectName: "searchField"
                anchors.fill: parent
                anchors.margins: 8
                placeholderText: Loc.texts.search
                inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                color: Theme.text
                leftPadding: 44
                rightPadding: 44
                onTextChanged: controller.searchChanged(text)
                onCursorPositionChanged: controller.searchChanged(text)
                SvgIcon {
                    anchors.left: parent.left
                    anchors.leftMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    path: "search"
                    color: Theme.text
                }
                IconButton {
                    objectName: "clearButton"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    visible: field.text.length > 0
                    contentItem: SvgIcon { path: "clear"; color: Theme.text }
                    onClicked: field.clear()
                }
            }
        }

        StackLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            currentIndex: appBar.currentIndex

            Item {
                KorvenWordList {
                    objectName: "korvenList"
                    anchors.fill: parent
                    anchors.rightMargin: page.indexBarWidth
                    onScrolledToEnd: controller.scrolledToEnd(TelvarPageController.Korven)
                }
                BuildAzList {
                    objectName: "korvenIndexBar"
                    anchors.right: parent.right
                    width: page.indexBarWidth
                    height: parent.height
                    dictionaryType: DictionaryType.KorvenTelvar
                    listHolder: DictionaryBlocs.korvenWords
                    searchHolder: DictionaryBlocs.search
                }
            }
            Item {
                SelmirWordList {
                    objectName: "selmirList"
                    anchors.fill: parent
                    anchors.rightMargin: page.indexBarWidth
                    onScrolledToEnd: controller.scrolledToEnd(TelvarPageController.Selmir)
                }
                BuildAzList {
                    objectName: "selmirIndexBar"
                    anchors.right: parent.right
                    width: page.indexBarWidth
                    height: parent.height
                    dictionaryType: DictionaryType.SelmirTelvar
                    listHolder: DictionaryBlocs.selmirWords
                    searchHolder: DictionaryBlocs.search
                }
            }
        }
    }
    readonly property int indexBarWidth: 30

    // A tap outside the field's row takes the focus from the field; the tap still reaches its target.
    MouseArea {
        anchors.fill: parent
        z: 10
        propagateComposedEvents: true
        onPressed: (mouse) => {
            const p = mapToItem(fieldRow, mouse.x, mouse.y)
            if (!fieldRow.contains(p))
                field.focus = false
            mouse.accepted = false
        }
    }

    TelvarInfoBottomSheet {
        id: infoSheet
        objectName: "infoSheet"
    }
}
