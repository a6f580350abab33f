// The proverbs' top bar, titled "proverbs".
import Norvind.Dictionary
import Norvind.Utils

ListAppBar {
    title: Loc.texts.proverbs
}
