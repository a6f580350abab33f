// A user's counts in one row: poems, questions and comments, with thin dividers between them,
// spread evenly across the width.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Norvind.Theme
import Norvind.Utils

Item {
    id: infos
    property int nbPoems: 0
    property int nbQuestions: 0
    property int nbComments: 0

    implicitHeight: row.implicitHeight + 5
    implicitWidth: row.implicitWidth

    component InfoContainer: Column {
        id: cell
        property string count
        property string label
        Item { width: 1; height: 5 }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: cell.count
            color: Theme.text
            font.pixelSize: 15
            lineHeight: 1.0
        }
        Item { width: 1; height: 6 }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: cell.label
            color: Theme.text
            font.pixelSize: 12
            lineHeight: 1.0
        }
        Item { width: 1; height: 3 }
    }
    component Divider: Rectangle {
        Layout.fillHeight: true
        Layout.preferredWidth: 1
        color: Qt.rgba(Theme.text.r, Theme.text.g, Theme.text.b, 0.2)
    }

    RowLayout {
        id: row
        y: 5
        width: parent.width
        spacing: 0
        Item { Layout.fillWidth: true }
        InfoContainer { objectName: "poemsCount"; count: String(infos.nbPoems); label: Loc.texts.poems }
        Item { Layout.fillWidth: true }
        Divider {}
        Item { Layout.fillWidth: true }
        InfoContainer { objectName: "questionsCount"; count: String(infos.nbQuestions); label: Loc.texts.questions }
        Item { Layout.fillWidth: true }
        Divider {}
        Item { Layout.fillWidth: true }
        InfoContainer { objectName: "commentsCount"; count: String(infos.nbComments); label: Loc.texts.comments }
        Item { Layout.fillWidth: true }
    }
}
