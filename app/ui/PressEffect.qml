// The press effect of the community controls: the shared press bounce with a slight shrink and the
// action 130 ms after the tap (some controls give 100 ms).
import QtQuick
import Norvind.Ui

PressBounce {
    property int delay: 130
    signal triggered()

    pressedScale: 0.95
    actionDelay: delay
    onActivated: triggered()
}
