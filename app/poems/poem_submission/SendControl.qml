// The submission's send button: 300 by 50, rounded, with the send icon on the primary colour; its
// look follows the form (idle, loading, success, error).
import QtQuick
import QtQuick.Controls
import Norvind.Poems
import Norvind.Theme

Button {
    id: control
    property PoemSubmissionForm form
    implicitWidth: 300
    implicitHeight: 50
    onClicked: if (control.form) control.form.send()
    background: Rectangle { radius: 25; color: Theme.primary }
}
