// The frame of a home banner: 170 high, the home card look, its content clipped to the frame. What
// reaches into a corner stays inside the rounding, so the clip needs no mask.
pragma ComponentBehavior: Bound
import QtQuick

HomeCardFrame {
    id: banner
    default property alias bannerContent: clipped.data
    implicitHeight: 170

    Item {
        id: clipped
        anchors.fill: parent
        clip: true
    }
}
