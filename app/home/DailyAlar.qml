// The expression of the day: the heading, the phrase, its tags, translations and examples. Short
// content is centred; content with a second translation or an example starts at the top and scrolls.
// A tap opens the expression's details sheet.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Norvind.Dictionary
import Norvind.Home
import Norvind.Theme
import Norvind.Utils

Item {
    id: alar
    objectName: "dailyAlar"
    required property DailyCard card
    readonly property color textColor: Theme.bodyText
    readonly property color primary: Theme.primary

    function faded(alpha: real): color {
        return Qt.rgba(textColor.r, textColor.g, textColor.b, alpha)
    }

    // Opens the details sheet through the expression card's own way of doing it.
    ExpressionWidget {
        id: opener
        visible: false
    }
    function openDetails() {
        opener.showDetailsSheet(alar.card.expression)
    }
    // A tap anywhere opens the details: around the text here, on the text (also while it scrolls,
    // when the scrolling view takes the press) by the area inside it.
    MouseArea {
        anchors.fill: parent
        onClicked: alar.openDetails()
    }

    Flickable {
        id: scroller
        objectName: "dailyScroller"
        x: 16
        y: 12
        width: parent.width - 32
        height: parent.height - 12 - 24
        contentWidth: width
        contentHeight: column.implicitHeight
        interactive: !alar.card.centred && contentHeight > height
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        MouseArea {
            width: scroller.width
            height: Math.max(scroller.height, scroller.contentHeight)
            onClicked: alar.openDetails()
        }

        Column {
            id: column
            width: scroller.width
            y: alar.card.centred ? Math.max(0, (scroller.height - implicitHeight) / 2) : 0
            spacing: 0

            Label {
                anchors.horizontalCenter: parent.horizontalCenter
                text: Loc.texts.expressionOfDay
                font.capitalization: Font.AllUppercase
                font.pixelSize: 11
                font.weight: Font.DemiBold
                font.letterSpacing: 1.2
                font.family: Theme.fontFamily
                color: Qt.rgba(alar.primary.r, alar.primary.g, alar.primary.b, 0.7)
            }
            Item { width: 1; height: 14 }
            Label {
                objectName: "dailyWord"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: alar.card.word
                font.pixelSize: alar.card.full ? 18 : 20
                font.bold: true
                font.letterSpacing: 0.5
                font.family: Theme.fontFamily
                color: alar.textColor
            }
            Item { width: 1; height: 8; visible: alar.card.tags.length > 0 }
            Flow {
                visible: alar.card.tags.length > 0
                width: Math.min(parent.width, implicitWidth)
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 6
                Repeater {
                    model: alar.card.tags
                    MiniTag {
                        required property var modelData
                        text: modelData.text
                        kind: modelData.kind
                        tagColor: modelData.kind === "syn" ? alar.primary : Theme.redAccent
                    }
                }
            }
            Item { width: 1; height: 12 }
            Label {
                objectName: "dailyTranslation"
                visible: alar.card.translation !== ""
                width: parent.width
                horizontalAlignment: alar.card.full ? Text.AlignLeft : Text.AlignHCenter
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                lineHeight: 1.4
                text: alar.card.translation
                font.pixelSize: alar.card.full ? 13 : 14
                font.family: Theme.fontFamily
                color: alar.faded(0.55)
            }
            // The example under its label, when there is no second translation.
            Column {
                visible: alar.card.labelledExample !== ""
                width: parent.width
                topPadding: 10
                spacing: 4
                Label {
                    text: "Массалш"
                    font.pixelSize: 11
                    font.weight: Font.DemiBold
                    font.letterSpacing: 0.8
                    font.family: Theme.fontFamily
                    color: Qt.rgba(alar.primary.r, alar.primary.g, alar.primary.b, 0.6)
                }
                DailyExample { width: parent.width; text: alar.card.labelledExample; color: alar.faded(0.4) }
            }
            DailyExample {
                visible: alar.card.fullExample !== ""
                topPadding: 6
                width: parent.width
                text: alar.card.fullExample
                color: alar.faded(0.4)
            }
            DailySense {
                visible: alar.card.translation2 !== ""
                width: parent.width
                text: alar.card.translation2
                color: alar.faded(0.55)
            }
            DailyExample {
                visible: alar.card.example2 !== ""
                topPadding: 8
                width: parent.width
                text: alar.card.example2
                color: alar.faded(0.4)
            }
            DailySense {
                visible: alar.card.translation3 !== ""
                width: parent.width
                text: alar.card.translation3
                color: alar.faded(0.55)
            }
            DailyExample {
                visible: alar.card.example3 !== ""
                topPadding: 8
                width: parent.width
                text: alar.card.example3
                color: alar.faded(0.4)
            }
        }
    }

    component DailyExample: Label {
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        lineHeight: 1.4
        font.pixelSize: 13
        font.italic: true
        font.family: Theme.fontFamily
    }
    component DailySense: Label {
        topPadding: 8
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        lineHeight: 1.4
        font.pixelSize: 13
        font.family: Theme.fontFamily
    }
}
