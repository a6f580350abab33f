// The home tab: the cards of the day, three tall and three low tiles into the main sections, and the
// banners, on a gradient from the primary colour. It also routes the notifications the user opens
// while it is shown.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Norvind.Base
import Norvind.Home
import Norvind.Theme
import Norvind.Utils

Item {
    id: page
    objectName: "homePage"
    property string routeTransition

    HomePageState {
        id: homeState
        Component.onCompleted: setupInteractedMessage()
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.background
        gradient: Gradient {
            GradientStop { position: 0.1; color: Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 0.15) }
            GradientStop { position: 0.4; color: Qt.rgba(Theme.background.r, Theme.background.g, Theme.background.b, 0.1) }
        }
    }

    Flickable {
        id: scroller
        objectName: "homeScroller"
        anchors.fill: parent
        contentWidth: width
        contentHeight: centre.height + 32
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar {}

        ResponsiveCenter {
            id: centre
            y: 16
            width: scroller.width
            height: column.implicitHeight
            maxWidth: 1000

            Column {
                id: column
                x: 16
                width: parent.width - 32
                spacing: 0

                DailyWidget {
                    objectName: "dailyWidget"
                    width: parent.width
                }
                Item { width: 1; height: 16 }
                // Three tiles of equal width, 12 apart.
                Item {
                    id: tallTiles
                    width: column.width
                    height: 140
                    readonly property real tileWidth: (width - 2 * 12) / 3
                    Repeater {
                        model: [
                            { title: "Телвар", route: "/dictionary" },
                            { title: "Аларш", route: "/expressions" },
                            { title: "Кицанаш", route: "/proverbs" }
                        ]
                        CatigoryW {
                            required property int index
                            required property var modelData
                            objectName: "tile" + index
                            x: index * (tallTiles.tileWidth + 12)
                            width: tallTiles.tileWidth
                            title: modelData.title
                            onTapped: AppRouter.push(modelData.route)
                        }
                    }
                }
                Item { width: 1; height: 12 }
                Column {
                    width: parent.width
                    spacing: 12
                    Repeater {
                        model: [
                            { title: "Байташ", route: "/poems" },
                            { title: "Гочдан", route: "/texttranslator" },
                            { title: "Мотт ц\u04C0анбеш", route: "/cleanings" }
                        ]
                        CatigoryZ {
                            required property int index
                            required property var modelData
                            objectName: "tile" + (index + 3)
                            width: column.width
                            title: modelData.title
                            onTapped: AppRouter.push(modelData.route)
                        }
                    }
                }
                Item { width: 1; height: 16 }
                // The video banner alone once the promotional one was removed; else both.
                Item {
                    objectName: "bannerArea"
                    width: parent.width
                    height: homeState.showBanner ? banners.implicitHeight : videoOnly.height
                    TvBanner {
                        id: videoOnly
                        visible: !homeState.showBanner
                        width: parent.width
                    }
                    BannerCarousel {
                        id: banners
                        visible: homeState.showBanner
                        width: parent.width
                        TvBanner {}
                        ToyBanner {
                            onHide: value => {
                                if (!value)
                                    homeState.hideBannerForGood()
                                else
                                    homeState.showBanner = value
                            }
                        }
                    }
                }
            }
        }
    }
}
