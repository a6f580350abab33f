// The "know more" pill of the home banners.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Norvind.Theme
import Norvind.Utils

Rectangle {
    id: pill
    signal tapped()
    property bool tappable: false
    implicitWidth: label.implicitWidth + 32
    implicitHeight: label.implicitHeight + 12
    radius: 20
    color: Theme.primary
    Label {
        id: label
        anchors.centerIn: parent
        text: Loc.texts.knowMore
        font.pixelSize: 12
        font.weight: Font.DemiBold
        font.family: Theme.fontFamily
        color: Theme.onAccent
    }
    TapHandler {
        enabled: pill.tappable
        onTapped: pill.tapped()
    }
}
