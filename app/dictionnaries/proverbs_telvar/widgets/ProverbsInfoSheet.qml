// The proverbs' information sheet: its cover beside its title, author and subtitle, fixed at 30 %
// of the height.
import Norvind.Base
import Norvind.Dictionary
import Norvind.Utils

CoverInfoSheet {
    maxFraction: 0.3
    cover: Assets.url("assets/images/dictionnaries_covers/proverbs.svg")
    coverName: "proverbsCover"
    title: Loc.texts.kicanashInfoTitle
    author: Loc.texts.kicanashInfoAuthor
    subtitle: Loc.texts.kicanashInfoSubtitle
}
