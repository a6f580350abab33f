// One theme's square: a diagonal gradient of its two colours, framed in white when selected.
import QtQuick
import Norvind.Theme

Rectangle {
    id: square
    property color firstColour
    property color secondColour
    property bool selected: false
    signal tapped()
    width: 20
    height: 20
    radius: 10
    border.width: 2
    border.color: selected ? Theme.selectedFrame : "transparent"
    gradient: Gradient {
        orientation: Gradient.Horizontal
        GradientStop { position: 0; color: square.firstColour }
        GradientStop { position: 1; color: square.secondColour }
    }
    rotation: 45
    TapHandler { onTapped: square.tapped() }
}
