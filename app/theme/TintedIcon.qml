// An asset's vector image drawn in one colour, at the given width (height follows the image).
import QtQuick

Image {
    id: icon
    property string asset
    property color color: Theme.onAccent
    fillMode: Image.PreserveAspectFit
    smooth: true
    source: asset ? "image://tinted/" + color.toString().substring(1) + "/" + asset : ""
    sourceSize.width: width > 0 ? width * Screen.devicePixelRatio : undefined
}
