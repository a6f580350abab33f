// The login page: logo and title, the Google sign-in button and the terms row.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import Norvind.Authentication
import Norvind.Theme
import Norvind.Utils

Item {
    id: page
    objectName: "loginPage"
    signal signedIn()
    readonly property color primary: Theme.primary
    // The terms text is white; on the light theme's pale page it takes the theme's text colour.
    readonly property color termsColor: !Theme.dark ? Theme.text : Theme.onDark
    readonly property alias controller: login

    LoginController {
        id: login
        onSignedIn: page.signedIn()
    }

    Flickable {
        anchors.fill: parent
        contentHeight: Math.max(height, column.implicitHeight)
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        ResponsiveCenter {
            width: parent.width
            height: Math.max(parent.height, column.implicitHeight)
            maxWidth: 500

            ColumnLayout {
                id: column
                anchors.fill: parent
                spacing: 0

                Item { Layout.fillHeight: true }
                // An empty block: 80 above a transparent 100 high icon.
                Item { Layout.preferredHeight: 180; Layout.fillWidth: true }
                Item { Layout.fillHeight: true }

                ColumnLayout {
                    Layout.alignment: Qt.AlignHCenter
                    spacing: 20
                    TintedIcon {
                        Layout.alignment: Qt.AlignHCenter
                        Layout.preferredHeight: 100
                        Layout.preferredWidth: 100
                        asset: "assets/images/logo.svg"
                        color: page.primary
                    }
                    Label {
                        Layout.alignment: Qt.AlignHCenter
                        text: "Норвинд"
                        font.pixelSize: 30
                        font.family: Theme.titleFontFamily
                        color: page.primary
                    }
                }
                Item { Layout.fillHeight: true }

                ColumnLayout {
                    Layout.alignment: Qt.AlignHCenter
                    Layout.bottomMargin: 24
                    spacing: 25
                    Button {
                        id: signInButton
                        objectName: "signInButton"
                        visible: !login.loading
                        Layout.alignment: Qt.AlignHCenter
                        Layout.preferredWidth: Math.min(page.width * 0.8, 500)
                        Layout.preferredHeight: Theme.buttonMinHeight
                        onClicked: login.signIn()
                        background: Rectangle {
                            radius: height / 2
                            color: signInButton.down ? Qt.darker(page.primary, 1.1) : page.primary
                        }
                        contentItem: Item {
                          Row {
                            spacing: 10
                            anchors.centerIn: parent
                            TintedIcon {
                                anchors.verticalCenter: parent.verticalCenter
                                width: 18; height: 18
                                asset: "assets/images/google.svg"
                                color: Theme.onAccent
                            }
                            Label {
                                anchors.verticalCenter: parent.verticalCenter
                                text: "Sign in with Google"
                                font.pixelSize: Theme.buttonTextSize
                                font.family: Theme.fontFamily
                                color: Theme.raisedButtonText
                            }
                          }
                        }
                    }
                    FourDotsLoader {
                        objectName: "loadingDots"
                        visible: login.loading
                        Layout.alignment: Qt.AlignHCenter
                        color: page.primary
                    }
                    RowLayout {
                        objectName: "termsRow"
                        visible: !login.loading
                        Layout.alignment: Qt.AlignHCenter
                        spacing: 4
                        CheckBox {
                            id: termsBox
                            objectName: "termsBox"
                            checked: login.terms
                            onToggled: login.terms = checked
                            indicator: Rectangle {
                                implicitWidth: 20; implicitHeight: 20
                                x: termsBox.leftPadding
                                anchors.verticalCenter: parent.verticalCenter
                                radius: 3
                                color: "transparent"
                                border.width: 1.5
                                border.color: Theme.muted
                                Text {
                                    anchors.centerIn: parent
                                    visible: termsBox.checked
                                    // The mark comes from a fall-back font; it is looked up when first shown.
                                    text: termsBox.checked ? "\u2713" : ""
                                    color: Theme.checkMark
                                    font.pixelSize: 16
                                    font.bold: true
                                }
                            }
                        }
                        Text {
                            id: terms
                            textFormat: Text.StyledText
                            horizontalAlignment: Text.AlignHCenter
                            font.pixelSize: 12
                            font.family: Theme.fontFamily
                            color: page.termsColor
                            linkColor: page.termsColor
                            text: "By continuing, you agree to our <br><a href=\"/termsInt.html\">Terms of Service</a>"
                                  + " and <a href=\"/privacyInt.html\">Privacy Policy</a>"
                            onLinkActivated: (link) => login.openSitePage(link)
                            MouseArea {
                                anchors.fill: parent
                                acceptedButtons: Qt.NoButton
                                cursorShape: terms.hoveredLink ? Qt.PointingHandCursor : Qt.ArrowCursor
                            }
                        }
                    }
                }
            }
        }
    }

    // Four dots turning about their centre.
    component FourDotsLoader: Item {
        id: fourDots
        property color color
        implicitWidth: 40; implicitHeight: 40
        Item {
            id: ring
            anchors.fill: parent
            RotationAnimation on rotation { from: 0; to: 360; duration: 1200; loops: Animation.Infinite; running: ring.visible }
            Repeater {
                model: 4
                Rectangle {
                    required property int index
                    width: 9; height: 9; radius: 4.5
                    color: fourDots.color
                    x: 20 - 4.5 + 13 * Math.cos(index * Math.PI / 2)
                    y: 20 - 4.5 + 13 * Math.sin(index * Math.PI / 2)
                }
            }
        }
    }
}
