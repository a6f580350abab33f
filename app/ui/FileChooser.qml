// The file chooser that Qt Quick's file dialog shows where the platform has none of its own: an
// opaque panel in the theme's dialog colours as large as the window allows, with the path bar, the
// folder's entries, the filter and the two buttons, each lit on itself when hovered or pressed. The
// toolkit's own chooser draws its panel through a shadow layer that the software renderer leaves
// out, so the page showed through it. `themeFileChooser` (app/base) makes the dialog load this one.
import Qt.labs.folderlistmodel
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Controls.Material
import QtQuick.Dialogs.quickimpl as DialogsImpl
import QtQuick.Layouts
import QtQuick.Templates as T
import Norvind.Theme
import Norvind.Ui

DialogsImpl.FileDialogImpl {
    id: control
    objectName: "fileChooser"
    // Its controls in the theme's colours, as the app's menus.
    Material.theme: Theme.dark ? Material.Dark : Material.Light
    Material.foreground: Theme.text
    Material.accent: Theme.primary

    readonly property string images: "qrc:/qt-project.org/imports/QtQuick/Dialogs/quickimpl/images/"
    readonly property real margin: 24

    // The dialog is centred in the window's overlay; it takes all of it but a margin.
    width: parent ? parent.width - 2 * margin : implicitWidth
    height: parent ? parent.height - 2 * margin : implicitHeight
    padding: 16
    topPadding: 8
    modal: true
    Overlay.modal: Rectangle { color: Theme.dim }
    standardButtons: T.Dialog.Open | T.Dialog.Cancel

    DialogsImpl.FileDialogImpl.buttonBox: buttonBox
    DialogsImpl.FileDialogImpl.nameFiltersComboBox: nameFilters
    DialogsImpl.FileDialogImpl.fileDialogListView: entries
    DialogsImpl.FileDialogImpl.breadcrumbBar: pathBar
    DialogsImpl.FileDialogImpl.fileNameLabel: fileNameLabel
    DialogsImpl.FileDialogImpl.fileNameTextField: fileNameField

    background: Rectangle {
        objectName: "fileChooserPanel"
        implicitWidth: 600
        implicitHeight: 400
        color: Theme.dialogBackground
        radius: 12
    }

    header: ColumnLayout {
        spacing: 8
        Label {
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            Layout.topMargin: 20
            visible: control.title.length > 0
            text: control.title
            color: Theme.text
            font.bold: true
            font.pixelSize: 16
            elide: Label.ElideRight
        }
        DialogsImpl.FolderBreadcrumbBar {
            id: pathBar
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            dialog: control
            // Tall enough for its buttons: the bar has no size of its own.
            implicitHeight: 48 + topPadding + bottomPadding
            upButtonSpacing: 12
            padding: 1
            background: Item {}
            contentItem: ListView {
                currentIndex: pathBar.currentIndex
                model: pathBar.contentModel
                orientation: ListView.Horizontal
                snapMode: ListView.SnapToItem
                highlightMoveDuration: 0
                interactive: false
                clip: true
            }
            // The delegates reach this file's ids: Qt 6.4's path bar cannot make the bound components
            // that would let qmllint check that (pragma ComponentBehavior: Bound).
            // qmllint disable unqualified
            buttonDelegate: TextButton {
                required property int index
                required property string folderName
                text: folderName
                font.capitalization: Font.MixedCase
            }
            separatorDelegate: IconImage {
                source: control.images + "crumb-separator-icon-square.png"
                sourceSize.width: 8
                sourceSize.height: 8
                width: 12
                height: pathBar.contentItem.height
                color: Theme.muted
            }
            // qmllint enable unqualified
            upButton: IconButton {
                x: pathBar.leftPadding
                y: pathBar.topPadding
                width: height
                focusPolicy: Qt.TabFocus
                icon.source: control.images + "up-icon-thick-square.png"
                icon.width: 16
                icon.height: 16
                icon.color: Theme.text
            }
            textField: TextField {
                text: String(control.selectedFile)
                color: Theme.text
            }
        }
    }

    contentItem: ListView {
        id: entries
        objectName: "fileDialogListView"
        clip: true
        ScrollBar.vertical: ScrollBar {}
        model: FolderListModel {
            folder: control.currentFolder
            nameFilters: control.selectedNameFilter.globs
            showDirsFirst: true
            sortCaseSensitive: false
        }
        // As the path bar's delegates, the rows reach this file's ids.
        // qmllint disable unqualified
        delegate: DialogsImpl.FileDialogDelegate {
            id: entry
            required property int index
            required property string fileName
            required property url fileUrl
            required property int fileSize
            required property date fileModified
            required property bool fileIsDir
            objectName: "fileDialogDelegate" + index
            implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                                    implicitContentWidth + leftPadding + rightPadding)
            implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                                     implicitContentHeight + topPadding + bottomPadding)
            width: entries.width
            highlighted: ListView.isCurrentItem
            dialog: control
            file: fileUrl
            padding: 16
            verticalPadding: 8
            spacing: 16
            icon.width: 16
            icon.height: 16
            icon.color: Theme.text
            icon.source: control.images + (fileIsDir ? "folder" : "file") + "-icon-square.png"
            contentItem: DialogsImpl.FileDialogDelegateLabel {
                delegate: entry
                fileDetailRowTextColor: Theme.muted
                fileDetailRowWidth: entry.availableWidth + entry.leftPadding
            }
            // The chosen entry keeps a tint of the accent under the highlight.
            background: Rectangle {
                implicitHeight: 48
                color: entry.highlighted ? Qt.alpha(Theme.primary, 0.14) : "transparent"
                Highlight {
                    anchors.fill: parent
                    down: entry.down
                    hovered: entry.hovered || entry.visualFocus
                }
            }
        }
        // qmllint enable unqualified
    }

    footer: GridLayout {
        columns: 3
        columnSpacing: 16
        Label {
            id: fileNameLabel
            Layout.topMargin: 12
            Layout.leftMargin: 20
            visible: false
            text: qsTr("File name")
            color: Theme.text
        }
        TextField {
            id: fileNameField
            objectName: "fileNameTextField"
            Layout.topMargin: 12
            Layout.fillWidth: true
            visible: false
            text: control.fileName
            color: Theme.text
        }
        Label {
            Layout.row: 1
            Layout.leftMargin: 20
            Layout.bottomMargin: 12
            text: qsTr("Filter")
            color: Theme.text
        }
        ThemedComboBox {
            id: nameFilters
            Layout.fillWidth: true
            Layout.bottomMargin: 12
            model: control.nameFilters
        }
        DialogButtonBox {
            id: buttonBox
            Layout.row: 1
            Layout.column: 2
            Layout.rightMargin: 16
            Layout.bottomMargin: 12
            standardButtons: control.standardButtons
            spacing: 8
            padding: 0
            background: Item {}
            delegate: TextButton {
                Material.foreground: Theme.primary
            }
        }
    }
}
