// The tab shell ("/tab"): the navigation rail with four destinations and the selected page beside it.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Norvind.BottomNavigation
import Norvind.Theme
import Norvind.Utils

Page {
    id: screen
    objectName: "tabScreen"
    property string routeTransition
    readonly property color primary: Theme.primary
    readonly property color pageBackground: Theme.background
    background: Rectangle { color: screen.pageBackground }
    // The four pages in rail order (replaceable in tests); an empty address shows an empty page.
    property var pageSources: TabBloc.pages
    // The page shown, the newest while a change cross-fades.
    readonly property Item currentPage: pagesArea.currentItem

    function pageAt(i: int): var {
        const source = screen.pageSources[i];
        return source && String(source) !== "" ? source : emptyPage;
    }

    Component { id: emptyPage; Item {} }

    // Messages that arrive while the shell is open are shown as desktop notifications.
    ForegroundMessages { id: foregroundMessages }

    readonly property var destinations: [
        { icon: "assets/images/navigation_icon/svg/home.svg", width: 26, label: "Home" },
        { icon: "assets/images/navigation_icon/svg/comments.svg", width: 26, label: Loc.texts.forum },
        { icon: "assets/images/navigation_icon/svg/bookmark.svg", width: 22, label: Loc.texts.favorites },
        { icon: "assets/images/navigation_icon/svg/cog.svg", width: 26, label: Loc.texts.settings }
    ]

    RowLayout {
        anchors.fill: parent
        spacing: 0

        Rectangle {
            id: rail
            objectName: "navigationRail"
            Layout.fillHeight: true
            Layout.preferredWidth: 88
            // The page background mixed 3 % toward the primary colour.
            color: Qt.rgba(screen.pageBackground.r * 0.97 + screen.primary.r * 0.03,
                           screen.pageBackground.g * 0.97 + screen.primary.g * 0.03,
                           screen.pageBackground.b * 0.97 + screen.primary.b * 0.03, 1)

            Column {
                anchors.horizontalCenter: parent.horizontalCenter
                topPadding: 8
                spacing: 0
                TintedIcon {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 32; height: 32
                    asset: "assets/images/logo.svg"
                    color: screen.primary
                }
                Item { width: 1; height: 16 }
                Repeater {
                    model: screen.destinations
                    delegate: ItemDelegate {
                        id: dest
                        required property int index
                        required property var modelData
                        objectName: "destination" + index
                        readonly property bool selected: TabBloc.index === index
                        readonly property color itemColor: dest.selected ? screen.primary
                                                          : Theme.unselectedItem
                        width: rail.width
                        height: 72
                        onClicked: TabBloc.setTab(dest.index)
                        background: Item {}
                        contentItem: Column {
                            spacing: 4
                            Rectangle {
                                anchors.horizontalCenter: parent.horizontalCenter
                                width: 56; height: 32; radius: 16
                                color: dest.selected ? Qt.rgba(screen.primary.r, screen.primary.g, screen.primary.b, 0.15)
                                                     : "transparent"
                                TintedIcon {
                                    anchors.centerIn: parent
                                    width: dest.modelData.width; height: dest.modelData.width
                                    asset: dest.modelData.icon
                                    color: dest.itemColor
                                    // The forum's badge: a small dot on the unselected icon.
                                    Rectangle {
                                        objectName: "forumBadge"
                                        visible: dest.index === 1 && !dest.selected && Globals.showBadge
                                        width: 8; height: 8; radius: 4
                                        color: Theme.error
                                        x: parent.width - 4
                                        y: -2
                                    }
                                }
                            }
                            Label {
                                anchors.horizontalCenter: parent.horizontalCenter
                                text: dest.modelData.label
                                font.pixelSize: 12
                                font.family: Theme.fontFamily
                                color: dest.itemColor
                            }
                        }
                    }
                }
            }
        }

        Rectangle {
            Layout.fillHeight: true
            Layout.preferredWidth: 0.5
            color: Qt.rgba(Theme.text.r, Theme.text.g, Theme.text.b, 0.1)
        }

        // The selected destination's page is made anew at each selection, so it reads its data
        // again; the new page cross-fades in over 300 ms and the old one is destroyed after it.
        StackView {
            id: pagesArea
            objectName: "pagesArea"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            focus: true
            readonly property int selected: TabBloc.index
            onSelectedChanged: replace(null, screen.pageAt(selected))
            Component.onCompleted: push(screen.pageAt(selected), {}, StackView.Immediate)

            replaceEnter: Transition {
                NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 300; easing.type: Easing.InOutQuad }
            }
            replaceExit: Transition {
                NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 300; easing.type: Easing.InOutQuad }
            }
        }
    }
}
