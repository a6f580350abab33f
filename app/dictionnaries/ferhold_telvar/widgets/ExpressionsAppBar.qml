// The phrasebook's top bar, titled "expressions".
import Norvind.Dictionary
import Norvind.Utils

ListAppBar {
    title: Loc.texts.expressions
}
