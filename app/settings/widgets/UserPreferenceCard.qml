// The preferences card: the interface language, the four theme squares and the three notification
// switches, one row each with a thin divider between rows.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Norvind.Theme
import Norvind.Ui
import Norvind.Utils
import Norvind.Settings

FlexibleContainer {
    id: card
    objectName: "userPreferenceCard"
    readonly property UserPreferenceCardState prefs: UserPreferenceCardState {}

    component RowLabel: Label {
        Layout.fillWidth: true
        color: Theme.bodyText
        font.family: Theme.fontFamily
        font.pixelSize: 14
        elide: Text.ElideRight
    }
    component Divider: Rectangle {
        Layout.fillWidth: true
        Layout.preferredHeight: 0.3
        color: Qt.alpha(Theme.muted, 0.5)
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 6
        RowLayout {
            Layout.fillWidth: true
            // The label is never cut: on a narrow card the drop-down gives way and elides its name.
            RowLabel {
                objectName: "languageLabel"
                text: Loc.texts.language
                elide: Text.ElideNone
                Layout.minimumWidth: implicitWidth
            }
            ThemedComboBox {
                id: language
                objectName: "languageDropDown"
                model: card.prefs.langs
                currentIndex: card.prefs.currentLanguageIndex
                font.family: Theme.fontFamily
                implicitContentWidthPolicy: ComboBox.WidestText
                // May shrink below its widest name (which then elides) so the row stays in the card;
                // a layout only shrinks an item that fills.
                Layout.fillWidth: true
                Layout.minimumWidth: 48
                Layout.maximumWidth: implicitWidth
                onActivated: index => card.prefs.chooseLanguage(card.prefs.langs[index])
            }
        }
        Divider {}
        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 8
            Layout.bottomMargin: 8
            RowLabel { text: Loc.texts.theme }
            Row {
                spacing: 5
                Repeater {
                    model: 4
                    delegate: ThemeSquare {
                        required property int index
                        objectName: "themeSquare" + index
                        firstColour: Theme.themeSquareColour(index, 0)
                        secondColour: Theme.themeSquareColour(index, 1)
                        selected: Theme.themeIndex === index
                        onTapped: Theme.toggleTheme(index)
                    }
                }
            }
        }
        Divider {}
        RowLayout {
            Layout.fillWidth: true
            RowLabel { text: Loc.texts.expressionOfDay }
            ChangeNotificationSwitch {
                objectName: "expressionSwitch"
                value: card.prefs.dailyExpression
                onToggled: on => card.prefs.setNotification(2, on)
            }
        }
        Divider {}
        RowLayout {
            Layout.fillWidth: true
            RowLabel { text: Loc.texts.proverbOfDay }
            ChangeNotificationSwitch {
                objectName: "proverbSwitch"
                value: card.prefs.dailyKic
                onToggled: on => card.prefs.setNotification(1, on)
            }
        }
        Divider {}
        RowLayout {
            Layout.fillWidth: true
            RowLabel { text: Loc.texts.newPoemAdded }
            ChangeNotificationSwitch {
                objectName: "newPoemSwitch"
                value: card.prefs.newPoem
                onToggled: on => card.prefs.setNotification(4, on)
            }
        }
    }
}
