// The phrasebook's information sheet: its cover beside its title, author and subtitle, then the
// legend. Opens at 30 % of the height and can be dragged up to 55 %.
import QtQuick
import QtQuick.Layouts
import Norvind.Base
import Norvind.Dictionary
import Norvind.Theme
import Norvind.Utils

CoverInfoSheet {
    maxFraction: 0.55
    cover: Assets.url("assets/images/dictionnaries_covers/alarsh.svg")
    coverName: "ferholdCover"
    title: Loc.texts.ferholdInfoTitle
    author: Loc.texts.ferholdInfoAuthor
    subtitle: Loc.texts.ferholdInfoSubtitle
    extra: ColumnLayout {
        spacing: 12
        Text {
            Layout.fillWidth: true
            text: "Légende"
            color: Theme.text
            font.pixelSize: 14
            font.bold: true
        }
        Text {
            Layout.fillWidth: true
            text: Loc.texts.ferholdInfoPrefixes
            color: Theme.text
            font.pixelSize: 12
            wrapMode: Text.Wrap
        }
    }
}
