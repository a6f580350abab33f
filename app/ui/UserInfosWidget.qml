// A user's counts of poems, questions and comments: a full-width row 5 below its top, three cells
// spaced evenly with thin dividers between them (the settings profile and the forum's profile dialog).
import QtQuick
import QtQuick.Layouts
import Norvind.Theme
import Norvind.Utils

Item {
    id: counts
    objectName: "userInfos"
    property int poems: 0
    property int questions: 0
    property int comments: 0

    implicitHeight: row.implicitHeight + 5
    implicitWidth: row.implicitWidth

    component Divider: Rectangle {
        Layout.fillHeight: true
        Layout.preferredWidth: 1
        color: Qt.rgba(Theme.bodyText.r, Theme.bodyText.g, Theme.bodyText.b, 0.2)
    }

    RowLayout {
        id: row
        y: 5
        width: parent.width
        spacing: 0
        Item { Layout.fillWidth: true }
        InfoContainer { objectName: "poemsCount"; count: String(counts.poems); label: Loc.texts.poems }
        Item { Layout.fillWidth: true }
        Divider {}
        Item { Layout.fillWidth: true }
        InfoContainer { objectName: "questionsCount"; count: String(counts.questions); label: Loc.texts.questions }
        Item { Layout.fillWidth: true }
        Divider {}
        Item { Layout.fillWidth: true }
        InfoContainer { objectName: "commentsCount"; count: String(counts.comments); label: Loc.texts.comments }
        Item { Layout.fillWidth: true }
    }
}
