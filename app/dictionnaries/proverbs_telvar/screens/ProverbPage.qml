// The proverbs ("/proverbs"): the proverbs page by page, with the alphabetical index bar at the right
// edge to jump to the proverbs that begin with a letter. What was loaded lives in the app-wide
// holder, so it survives leaving and opening the page again.
import QtQuick
import QtQuick.Layouts
import Norvind.AlphabetListView
import Norvind.Dictionary
import Norvind.Theme
import Norvind.Utils

Item {
    id: page
    property string routeTransition
    readonly property ProverbBlocBridge holder: DictionaryBlocs.proverbs

    Rectangle {
        anchors.fill: parent
        color: Theme.background
    }

    // Each opening asks for a page: the first one, or the next of the list already shown.
    Component.onCompleted: holder.fetch()

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        ProverbsAppBar {
            Layout.fillWidth: true
            onBack: Globals.navKey.maybePop()
            onShowInfo: infoSheet.open()
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0
            PagedRecordList {
                id: proverbList
                objectName: "proverbList"
                Layout.fillWidth: true
                Layout.fillHeight: true
                holder: page.holder
                model: page.holder.proverbs
                listObjectName: "proverbListView"
                // qmllint disable unqualified
                delegate: ProverbWidget {
                    required property int index
                    required property ProverbEntry entry
                    width: ListView.view.width
                    proverb: entry
                    entranceDelay: proverbList.staggering ? index * 62 : -1
                }
                // qmllint enable unqualified
            }
            BuildAzList {
                objectName: "proverbsIndexBar"
                Layout.fillHeight: true
                Layout.preferredWidth: implicitWidth
                dictionaryType: DictionaryType.ProverbsTelvar
                listHolder: page.holder
            }
        }
    }

    ProverbsInfoSheet {
        id: infoSheet
        objectName: "infoSheet"
    }
}
