// The language-cleaning screen: the accepted Russian-Chechen pairs as cards that flip between the
// two languages, a swap of the language on the front, and the form to propose a new pair.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Norvind.Cleaning
import Norvind.Theme
import Norvind.Ui
import Norvind.Utils

Item {
    id: screen
    property string routeTransition
    readonly property color russianColor: Theme.russianRed
    readonly property color chechenColor: Theme.chechenGreen

    CleaningController {
        id: cleaning
        onSubmitted: addDialog.close()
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
            Layout.margins: 8
            spacing: 8
            IconButton {
                objectName: "backButton"
                contentItem: SvgIcon { path: "arrowBack"; color: Theme.text }
                onClicked: Globals.navKey.maybePop()
            }
            Text {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: "Леррина вайх хедийна цхьадолу ладаме дешнаш"
                color: Theme.text
                font.pixelSize: 18
                font.bold: true
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
            IconButton {
                objectName: "swapButton"
                contentItem: SvgIcon { path: "swapHoriz"; color: Theme.primary }
                onClicked: cleaning.swap()
            }
        }

        ResponsiveCenter {
            Layout.fillWidth: true
            Layout.fillHeight: true
            maxWidth: 800
            LivePagedListView {
                anchors.fill: parent
                anchors.leftMargin: 12
                anchors.rightMargin: 12
                model: cleaning.list
                bottomMargin: 88
                loadingView: BusyIndicator { running: true }
                errorView: Text {
                    width: screen.width - 48
                    horizontalAlignment: Text.AlignHCenter
                    text: cleaning.list.errorText
                    color: Qt.rgba(Theme.text.r, Theme.text.g, Theme.text.b, 0.7)
                    wrapMode: Text.Wrap
                }
                emptyView: Column {
                    objectName: "noData"
                    spacing: 8
                    SvgIcon {
                        anchors.horizontalCenter: parent.horizontalCenter
                        path: "translate"
                        color: Theme.text
                        size: 48
                    }
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: "No data"
                        color: Theme.text
                    }
                }
                delegate: Item {
                    id: entryItem
                    required property sentenceRow entry
                    required property string documentId
                    required property bool readable
                    required property int index
                    readonly property string russian: readable ? entry.russian : ""
                    readonly property string chechen: readable ? entry.chechen : ""
                    width: ListView.view.width
                    height: 100 + 10

                    FlipCard {
                        objectName: "cleaningCard"
                        width: parent.width
                        height: 100
                        front: FlipSide {
                            anchors.fill: parent
                            text: cleaning.russianFirst ? entryItem.russian : entryItem.chechen
                            code: cleaning.russianFirst ? "RU" : "CE"
                            languageColor: cleaning.russianFirst ? screen.russianColor : screen.chechenColor
                        }
                        back: FlipSide {
                            anchors.fill: parent
                            text: cleaning.russianFirst ? entryItem.chechen : entryItem.russian
                            code: cleaning.russianFirst ? "CE" : "RU"
                            languageColor: cleaning.russianFirst ? screen.chechenColor : screen.russianColor
                        }
                    }
                }
            }
        }
    }

    RoundButton {
        objectName: "addButton"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 20
        width: 56
        height: 56
        background: Rectangle {
            radius: 28
            color: Theme.primary
        }
        // White, or nearly, on the primary colour in every theme.
        contentItem: SvgIcon { path: "add"; color: Theme.raisedButtonText }
        onClicked: addDialog.open()
    }

    ProposalDialog {
        id: addDialog
        objectName: "addDialog"
        controller: cleaning
    }
}
