// The home banners one page at a time, moved only by the user, with a dot per banner under them; a
// single banner is shown alone.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Norvind.Theme

Item {
    id: carousel
    objectName: "bannerCarousel"
    // The banners, in display order.
    default property alias banners: pages.contentData
    readonly property int currentPage: pages.currentIndex
    readonly property int count: pages.count
    implicitHeight: count > 1 ? 170 + 8 + 6 : 170

    SwipeView {
        id: pages
        objectName: "bannerPages"
        width: carousel.width
        height: 170
        clip: true
        // A single banner does not move.
        interactive: carousel.count > 1
    }

    Row {
        objectName: "bannerDots"
        visible: carousel.count > 1
        anchors.horizontalCenter: parent.horizontalCenter
        y: 170 + 8
        Repeater {
            model: carousel.count > 1 ? carousel.count : 0
            DotIndicator {
                required property int index
                active: index === carousel.currentPage
                dotColor: Theme.primary
            }
        }
    }
}
