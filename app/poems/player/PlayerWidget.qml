// The poem's audio player: a seek bar with position and duration (shown once something played), and
// a row of stop, play/pause and repeat. Playback pauses when the window is minimised or hidden.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Norvind.Poems
import Norvind.Theme
import Norvind.Ui

Column {
    id: widget
    property alias link: player.link
    property alias title: player.title
    readonly property PoemPlayer player: player
    spacing: 8

    PoemPlayer {
        id: player
        objectName: "poemPlayer"
        foreground: widget.Window.window === null
                    || (widget.Window.window.visibility !== Window.Minimized
                        && widget.Window.window.visibility !== Window.Hidden)
    }

    ColumnLayout {
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(300, widget.width)
        spacing: 0
        opacity: player.playerState === PoemPlayer.Stopped ? 0 : 1
        Behavior on opacity { NumberAnimation { duration: 500 } }

        Slider {
            id: seekBar
            objectName: "seekBar"
            Layout.fillWidth: true
            from: 0
            to: 1
            value: player.seekValue
            enabled: parent.opacity > 0
            onMoved: player.seekTo(value)
            background: Rectangle {
                x: seekBar.leftPadding
                y: seekBar.topPadding + seekBar.availableHeight / 2 - height / 2
                width: seekBar.availableWidth
                height: 10
                radius: 5
                color: Qt.alpha(Theme.onAccent, 0.1)
                Rectangle {
                    width: seekBar.visualPosition * parent.width
                    height: parent.height
                    radius: 5
                    color: Theme.primary
                }
            }
            handle: Rectangle {
                x: seekBar.leftPadding + seekBar.visualPosition * (seekBar.availableWidth - width)
                y: seekBar.topPadding + seekBar.availableHeight / 2 - height / 2
                width: 14
                height: 14
                radius: 7
                color: Theme.primary
            }
        }
        RowLayout {
            Layout.fillWidth: true
            Text {
                objectName: "positionText"
                text: player.leftText
                color: Theme.text
                font.pointSize: 10
            }
            Item { Layout.fillWidth: true }
            Text {
                objectName: "durationText"
                text: player.rightText
                color: Theme.text
                font.pointSize: 10
            }
        }
    }

    RowLayout {
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 0

        Item {
            Layout.preferredWidth: 100
            Layout.preferredHeight: 56
            IconButton {
                objectName: "stopButton"
                anchors.centerIn: parent
                visible: player.playerState !== PoemPlayer.Stopped
                onClicked: player.stop()
                contentItem: SvgIcon { path: "stop"; color: Theme.text }
            }
        }
        Item {
            Layout.preferredWidth: 100
            Layout.preferredHeight: 56
            RoundButton {
                objectName: "playButton"
                anchors.centerIn: parent
                width: 56
                height: 56
                onClicked: player.playerState === PoemPlayer.Playing ? player.pause() : player.play()
                background: Rectangle { radius: width / 2; color: Theme.primary }
                contentItem: Item {
                    // The two icons cross-fade as the animated play/pause icon does, in 500 ms.
                    SvgIcon {
                        anchors.centerIn: parent
                        size: 25
                        path: "play"
                        color: Theme.onAccent
                        opacity: player.playerState === PoemPlayer.Playing ? 0 : 1
                        Behavior on opacity { NumberAnimation { duration: 500 } }
                    }
                    SvgIcon {
                        anchors.centerIn: parent
                        size: 25
                        path: "pause"
                        color: Theme.onAccent
                        opacity: player.playerState === PoemPlayer.Playing ? 1 : 0
                        Behavior on opacity { NumberAnimation { duration: 500 } }
                    }
                }
            }
        }
        Item {
            Layout.preferredWidth: 100
            Layout.preferredHeight: 56
            IconButton {
                objectName: "repeatButton"
                anchors.centerIn: parent
                onClicked: player.toggleRepeat()
                contentItem: SvgIcon { path: player.repeat ? "repeatOne" : "repeat"; color: Theme.text }
            }
        }
    }
}
