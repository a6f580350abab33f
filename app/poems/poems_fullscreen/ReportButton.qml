// Reports the poem once the user confirms; the success message shows once the report is written.
import QtQuick
import Norvind.Poems
import Norvind.Ui
import Norvind.Utils
import Norvind.Theme

IconButton {
    id: button
    objectName: "reportButton"
    property PoemEntry poem
    contentItem: Item {
        implicitWidth: 24
        implicitHeight: 24
        SvgIcon { anchors.centerIn: parent; path: "report"; color: Qt.alpha(Theme.report, 0.7) }
    }
    onClicked: confirm.open()

    ConfirmDialog {
        id: confirm
        objectName: "reportDialog"
        title: Loc.texts.report
        text: Loc.texts.areYouSure
        confirmText: Loc.texts.yes
        cancelText: Loc.texts.no
        confirmObjectName: "confirmReport"
        onConfirmed: button.poem.report()
    }
}
