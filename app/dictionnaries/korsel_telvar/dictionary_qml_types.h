// The dictionary's app-wide state holders for the views, by role: the two word lists and the
// shared search.
#pragma once

#include "dictionnaries/korsel_telvar/search_bloc/search_word_bridge.h"
#include "dictionnaries/korsel_telvar/word_list_bridge.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace norvind::app {

class DictionaryBlocs : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // The app-wide providers are installed once, before any view.
    Q_PROPERTY(norvind::app::WordListBridge *korvenWords READ korvenWords CONSTANT)
    Q_PROPERTY(norvind::app::WordListBridge *selmirWords READ selmirWords CONSTANT)
    Q_PROPERTY(norvind::app::SearchWordBlocBridge *search READ search CONSTANT)
public:
    using QObject::QObject;
    WordListBridge *korvenWords() const;
    WordListBridge *selmirWords() const;
    SearchWordBlocBridge *search() const;
};

} // namespace norvind::app
