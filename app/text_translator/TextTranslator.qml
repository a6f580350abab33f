// The text translator ("/texttranslator"): the user types or pastes a text, then reads it as
// tappable words; a tap looks the word up in every dictionary. The text stays across the switches
// and is lost only by "clear" or by leaving the page.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Norvind.TextTranslator
import Norvind.Theme
import Norvind.Utils
import Norvind.Ui

Item {
    id: page
    property string routeTransition

    TextTranslatorController {
        id: controller
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.background
    }

    component ActionButton: Button {
        id: button
        property string iconPath
        property color tint: Theme.primary
        Layout.preferredHeight: 44
        contentItem: Row {
            spacing: 8
            SvgIcon {
                anchors.verticalCenter: parent.verticalCenter
                size: 20
                path: button.iconPath
                color: button.tint
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: button.text
                color: button.tint
                font.pixelSize: 15
                font.weight: Font.DemiBold
            }
        }
        background: Rectangle {
            radius: 10
            color: Qt.rgba(button.tint.r, button.tint.g, button.tint.b, button.down ? 0.24 : 0.12)
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: 56
            IconButton {
                objectName: "backButton"
                anchors.verticalCenter: parent.verticalCenter
                contentItem: SvgIcon { path: "arrowBack"; color: Theme.text }
                onClicked: Globals.navKey.maybePop()
            }
        }

        ResponsiveCenter {
            Layout.fillWidth: true
            Layout.fillHeight: true
            maxWidth: 700

            ColumnLayout {
                anchors.fill: parent
                anchors.leftMargin: 16
                anchors.rightMargin: 16
                spacing: 16

                Text {
                    objectName: "heading"
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: controller.translated ? Loc.texts.tapOnWordToTranslate : Loc.texts.placeTextAndTranslate
                    color: Theme.text
                    font.pixelSize: 18
                    font.weight: Font.DemiBold
                    wrapMode: Text.Wrap
                }

                ClickableTextView {
                    objectName: "clickableText"
                    Layout.fillWidth: true
                    Layout.preferredHeight: 200
                    visible: controller.translated
                    lines: controller.lines
                }

                ScrollView {
                    objectName: "inputFrame"
                    Layout.fillWidth: true
                    Layout.preferredHeight: 200
                    visible: !controller.translated
                    TextArea {
                        id: field
                        objectName: "inputField"
                        text: controller.text
                        onTextChanged: controller.text = text
                        wrapMode: TextEdit.Wrap
                        padding: 12
                        color: Theme.text
                        font.pixelSize: 16
                        background: Rectangle {
                            color: "transparent"
                            radius: 8
                            border.width: field.activeFocus ? 2 : 1
                            border.color: field.activeFocus ? Theme.secondary
                                                            : Qt.rgba(Theme.text.r, Theme.text.g, Theme.text.b, 0.4)
                        }
                    }
                }

                RowLayout {
                    Layout.fillWidth: true
                    spacing: 8
                    ActionButton {
                        objectName: controller.translated ? "changeButton" : "translateButton"
                        text: controller.translated ? Loc.texts.change : Loc.texts.translate
                        iconPath: controller.translated ? "edit" : "translate"
                        onClicked: {
                            if (controller.translated) {
                                controller.change()
                                field.forceActiveFocus()
                            } else {
                                controller.translateText()
                            }
                        }
                    }
                    Item { Layout.fillWidth: true; visible: !controller.translated }
                    ActionButton {
                        objectName: "pasteButton"
                        visible: !controller.translated
                        text: Loc.texts.paste
                        iconPath: "paste"
                        onClicked: {
                            field.forceActiveFocus()
                            controller.pasteText()
                        }
                    }
                    Item { Layout.fillWidth: true; visible: controller.hasText }
                    ActionButton {
                        objectName: "clearButton"
                        visible: controller.hasText
                        text: Loc.texts.clear
                        iconPath: "clear"
                        tint: Theme.error
                        onClicked: controller.clearText()
                    }
                }

                Item { Layout.fillHeight: true }
            }
        }
    }
}
