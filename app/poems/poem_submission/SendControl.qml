// The submission's send button: 300 by 50, the send icon on the primary colour; the form moves its
// look (idle, loading, success, error).
import QtQuick
import Norvind.Poems
import Norvind.Ui

SendButton {
    id: control
    property PoemSubmissionForm form
    implicitWidth: 300
    implicitHeight: 50
    controller: control.form ? control.form.sendButton as SendButtonController : idle
    onClicked: if (control.form) control.form.send()

    SendButtonController { id: idle }
}
