// The settings tab ("/settings" too): the profile header, the general options and preferences cards,
// the social links and the logout tile, and the ornament under them.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Norvind.Base
import Norvind.Theme
import Norvind.Ui
import Norvind.Utils
import Norvind.Settings

Page {
    id: screen
    objectName: "settingScreen"
    property string routeTransition
    background: Rectangle { color: Theme.background }
    // Below this width two cards side by side would squeeze their titles and link names.
    readonly property bool stacked: width < 560

    Flickable {
        id: scroller
        anchors.fill: parent
        contentHeight: centre.height + 16
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        ResponsiveCenter {
            id: centre
            width: scroller.width
            height: column.implicitHeight
            maxWidth: 900

            ColumnLayout {
                id: column
                width: parent.width
                spacing: 0
                Item { Layout.preferredHeight: 16 }
                UserProfilContainer { Layout.fillWidth: true }
                Item { Layout.preferredHeight: 32 }
                // The two cards share the width (16 apart: the margins of the two boxes) and the height
                // of the taller; too narrow for two, they stack.
                GridLayout {
                    Layout.fillWidth: true
                    columns: screen.stacked ? 1 : 2
                    columnSpacing: -8
                    rowSpacing: 16
                    GeneralCard {
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        Layout.fillHeight: true
                    }
                    UserPreferenceCard {
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        Layout.fillHeight: true
                    }
                }
                Item { Layout.preferredHeight: 16 }
                GridLayout {
                    Layout.fillWidth: true
                    columns: screen.stacked ? 1 : 2
                    columnSpacing: -8
                    rowSpacing: 16
                    SocialMediaCard {
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        Layout.fillHeight: true
                    }
                    FlexibleContainer {
                        id: logoutTile
                        objectName: "logoutTile"
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        Layout.fillHeight: true
                        Item {
                            anchors.fill: parent
                            implicitHeight: logoutRow.implicitHeight
                            Row {
                                id: logoutRow
                                anchors.centerIn: parent
                                spacing: 4
                                Text {
                                    text: Loc.texts.logout
                                    color: Theme.redAccent
                                    font.family: Theme.fontFamily
                                    font.pixelSize: 15
                                    font.bold: true
                                }
                                TintedIcon {
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: 18; height: 18
                                    asset: "assets/images/setting_icon/svg/exit.svg"
                                    color: Theme.redAccent
                                }
                            }
                        }
                        TapHandler { onTapped: logoutDialog.open() }
                    }
                }
                Item { Layout.preferredHeight: 30 }
                Item {
                    Layout.alignment: Qt.AlignHCenter
                    Layout.preferredWidth: 150
                    Layout.preferredHeight: ornament.height
                    TintedIcon {
                        id: ornament
                        objectName: "ornament"
                        width: 150
                        asset: "assets/images/setting_icon/svg/ornament.svg"
                        color: Theme.primary
                    }
                    // Fades in over a second, then one shimmer of half a second.
                    FadeIn { target: ornament; duration: 1000 }
                    ShimmerBand { duration: 500; delay: 1000 }
                }
            }
        }
    }

    // The logout question; "disconnect" signs out, then closes it and goes back to the gate.
    LogoutController { id: session }
    ConfirmDialog {
        id: logoutDialog
        objectName: "logoutDialog"
        title: Loc.texts.logout
        text: Loc.texts.areYouSure
        confirmText: Loc.texts.disconnect
        closesOnConfirm: false
        onConfirmed: session.logout()
    }
    Connections {
        target: session
        function onLoggedOut() {
            logoutDialog.close();
            AppRouter.go("/");
        }
    }
}
