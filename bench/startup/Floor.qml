// The floor of the start-up benchmark: the least a Qt Quick program shows, a window with a line of
// text, the same size as the program's window.
import QtQuick

Window {
    width: 1280
    height: 720
    visible: true
    title: "Floor"
    color: "white"

    Text {
        anchors.centerIn: parent
        text: "Норвинд"
        font.pixelSize: 30
    }
}
