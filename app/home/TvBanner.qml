// The banner of the maker's video channel: a faint diagonal wash, the channel's logo, its name and
// description with the know-more pill, and a large faint play sign in the corner. A tap opens the
// channel.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Shapes
import Norvind.Base
import Norvind.Theme
import Norvind.Ui
import Norvind.Utils

BannerFrame {
    id: banner
    objectName: "tvBanner"

    // The wash, top left to bottom right, inside the frame's rounding.
    Shape {
        id: wash
        anchors.fill: parent
        readonly property real r: banner.radius
        ShapePath {
            strokeWidth: -1
            fillGradient: LinearGradient {
                x1: 0; y1: 0
                x2: wash.width; y2: wash.height
                GradientStop { position: 0; color: Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, Theme.dark ? 0.08 : 0.05) }
                GradientStop { position: 1; color: "transparent" }
            }
            PathSvg {
                path: "M %1 0 H %2 A %3 %3 0 0 1 %4 %1 V %5 A %3 %3 0 0 1 %2 %6 H %1 A %3 %3 0 0 1 0 %5 V %1 A %3 %3 0 0 1 %1 0 Z"
                    .arg(wash.r).arg(wash.width - wash.r).arg(wash.r).arg(wash.width)
                    .arg(wash.height - wash.r).arg(wash.height)
            }
        }
    }

    Item {
        id: logo
        x: 20
        anchors.verticalCenter: parent.verticalCenter
        width: 70
        height: 70
        Image {
            anchors.fill: parent
            source: Assets.url("assets/images/tv_banner/logo_1024.png")
            fillMode: Image.PreserveAspectCrop
            sourceSize.width: 140
            sourceSize.height: 140
            smooth: true
        }
        ShimmerBand {
            delay: 400
            color: Qt.alpha(Theme.shimmer, 0.24)
            bandWidth: 0.3
        }
        FadeIn { target: logo; duration: 200 }
        ScaleIn { target: logo; from: 0.8; duration: 600 }
    }

    Column {
        id: texts
        x: 110
        y: 24
        width: parent.width - 110 - 16
        spacing: 0
        Label {
            text: "NORVIND TV"
            font.pixelSize: 22
            font.bold: true
            font.letterSpacing: 0.5
            font.family: Theme.fontFamily
            color: banner.textColor
        }
        Item { width: 1; height: 6 }
        Label {
            width: parent.width
            text: Loc.texts.norvindTvDescription
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            lineHeight: 1.3
            font.pixelSize: 12
            font.family: Theme.fontFamily
            color: Qt.rgba(banner.textColor.r, banner.textColor.g, banner.textColor.b, 0.7)
        }
        Item { width: 1; height: 12 }
        KnowMorePill {}
        FadeIn { target: texts; delay: 300; duration: 600 }
    }

    SvgIcon {
        path: "playCircle"
        size: 80
        x: banner.width - 80 + 10
        y: banner.height - 80 + 10
        color: Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, Theme.dark ? 0.08 : 0.06)
    }

    TapHandler {
        onTapped: Links.open(Links.videoSite)
    }
}
