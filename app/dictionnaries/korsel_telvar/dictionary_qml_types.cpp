#include "dictionnaries/korsel_telvar/dictionary_qml_types.h"

#include "dictionnaries/korsel_telvar/custom_word_bloc/custom_word_bloc.h"
#include "dictionnaries/korsel_telvar/screen/search_debouncer.h"
#include "dictionnaries/korsel_telvar/screen/telvar_screen.h"
#include "dictionnaries/korsel_telvar/search_bloc/search_word_bridge.h"
#include "dictionnaries/korsel_telvar/widgets/highlight.h"
#include "dictionnaries/korsel_telvar/widgets/word_entry.h"
#include "dictionnaries/korsel_telvar/word_list_bridge.h"
#include "dictionnaries/widgets/list_shimmer.h"

#include <QQmlEngine>

namespace norvind::app {

void registerDictionaryQmlTypes()
{
    const char *uri = "Norvind";
    qmlRegisterType<TelvarPageController>(uri, 1, 0, "TelvarPageController");
    qmlRegisterType<SearchDebouncer>(uri, 1, 0, "SearchDebouncer");
    qmlRegisterUncreatableType<WordEntry>(uri, 1, 0, "WordEntry", QString());
    qmlRegisterUncreatableType<WordListModel>(uri, 1, 0, "WordListModel", QString());
    qmlRegisterUncreatableType<SearchResultModel>(uri, 1, 0, "SearchResultModel", QString());
    qmlRegisterUncreatableType<SearchWordBlocBridge>(uri, 1, 0, "SearchWordBlocBridge", QString());
    qmlRegisterUncreatableType<WordListBridge>(uri, 1, 0, "WordListBridge", QString());
    qmlRegisterUncreatableType<CustomWordBlocBridge>(uri, 1, 0, "CustomWordBlocBridge", QString());
    qmlRegisterSingletonInstance(uri, 1, 0, "Highlighter", &Highlighter::instance());
    qmlRegisterSingletonInstance(uri, 1, 0, "ListShimmerWidths", &ListShimmerWidths::instance());
}

} // namespace norvind::app
