// The phrasebook: the expressions page by page, with the alphabetical index bar at the right edge to
// jump to the expressions that begin with a letter. What was loaded lives in the app-wide holder, so
// it survives leaving and opening the page again.
import QtQuick
import QtQuick.Layouts
import Norvind.AlphabetListView
import Norvind.Dictionary
import Norvind.Theme
import Norvind.Utils

Item {
    id: page
    property string routeTransition
    readonly property FerholdBlocBridge holder: DictionaryBlocs.phrasebook

    Rectangle {
        anchors.fill: parent
        color: Theme.background
    }

    // Each opening asks for a page: the first one, or the next of the list already shown.
    Component.onCompleted: holder.fetch()

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        ExpressionsAppBar {
            Layout.fillWidth: true
            onBack: Globals.navKey.maybePop()
            onShowInfo: infoSheet.open()
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0
            PagedRecordList {
                id: expressionsList
                objectName: "expressionsList"
                Layout.fillWidth: true
                Layout.fillHeight: true
                holder: page.holder
                model: page.holder.expressions
                listObjectName: "expressionList"
                // qmllint disable unqualified
                delegate: ExpressionWidget {
                    required property int index
                    required property ExpressionEntry entry
                    width: ListView.view.width
                    expression: entry
                    entranceDelay: expressionsList.staggering ? index * 62 : -1
                }
                // qmllint enable unqualified
            }
            BuildAzList {
                objectName: "phrasebookIndexBar"
                Layout.fillHeight: true
                Layout.preferredWidth: implicitWidth
                dictionaryType: DictionaryType.FerholdTelvar
                listHolder: page.holder
            }
        }
    }

    FerholdInfoSheet {
        id: infoSheet
        objectName: "infoSheet"
    }
}
