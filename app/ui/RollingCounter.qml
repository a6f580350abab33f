// A number whose digits roll to their new value, each in its own column.
pragma ComponentBehavior: Bound
import QtQuick
import Norvind.Theme

Row {
    id: counter
    property int value: 0
    property color color: Theme.text
    property real pixelSize: 14
    property int weight: Font.Normal
    property int duration: 300
    readonly property string digits: String(Math.max(0, value))

    Repeater {
        model: counter.digits.length
        Item {
            id: column
            required property int index
            readonly property int digit: Number(counter.digits.charAt(index))
            width: sample.implicitWidth
            height: sample.implicitHeight
            clip: true
            Text {
                id: sample
                visible: false
                text: "0"
                font.pixelSize: counter.pixelSize
            }
            Column {
                y: -column.digit * column.height
                Behavior on y { NumberAnimation { duration: counter.duration; easing.type: Easing.OutCubic } }
                Repeater {
                    model: 10
                    Text {
                        required property int index
                        height: column.height
                        text: index
                        color: counter.color
                        font.pixelSize: counter.pixelSize
                        font.weight: counter.weight
                    }
                }
            }
        }
    }
}
