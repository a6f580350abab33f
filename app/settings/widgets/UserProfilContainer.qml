// The profile header: the avatar and the name (a tap on the name changes it), both shaken once when
// the header is first shown, and the user's counts under them.
import QtQuick
import QtQuick.Layouts
import Norvind.Theme
import Norvind.Ui
import Norvind.Utils
import Norvind.Settings

FlexibleContainer {
    id: header
    objectName: "userProfilContainer"
    readonly property UserProfilContainerState profile: UserProfilContainerState {}

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        RowLayout {
            spacing: 12
            Shake {
                id: avatarShake
                duration: 1000
                Layout.preferredWidth: 60
                Layout.preferredHeight: 60
                UserAvatar {
                    objectName: "profileAvatar"
                    name: header.profile.name
                    radiusLength: 30
                }
            }
            Shake {
                id: nameShake
                duration: 1000
                Layout.fillWidth: true
                Layout.preferredHeight: nameText.implicitHeight
                UserText {
                    id: nameText
                    objectName: "profileName"
                    width: parent.width
                    text: header.profile.name
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: Theme.bodyText
                    font.family: "Nunito"
                    font.pixelSize: 18
                    font.bold: true
                    TapHandler { onTapped: nameDialog.open() }
                }
            }
        }
        UserInfosWidget {
            Layout.fillWidth: true
            poems: header.profile.poems
            questions: header.profile.questions
            comments: header.profile.comments
        }
    }

    ChangeNameDialog {
        id: nameDialog
        profile: header.profile
        onConfirmRequested: confirm.open()
    }
    // "no" returns to the name dialog; "yes" closes both, then changes the name.
    ConfirmDialog {
        id: confirm
        objectName: "confirmNameDialog"
        title: Loc.texts.changeName
        text: Loc.texts.youWillNotBeAbleToChangeFor14Days
        cancelText: Loc.texts.no
        confirmText: Loc.texts.yes
        onAccepted: {
            nameDialog.close();
            header.profile.changeName(nameDialog.text);
        }
    }

    Component.onCompleted: {
        avatarShake.shake();
        nameShake.shake();
    }
}
