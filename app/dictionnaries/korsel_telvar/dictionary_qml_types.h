// The dictionary's app-wide state holders for the views, by role: the two word lists, the shared
// search, the phrasebook and the proverbs.
#pragma once

#include "dictionnaries/ferhold_telvar/bloc/ferhold_bloc_bridge.h"
#include "dictionnaries/korsel_telvar/search_bloc/search_word_bridge.h"
#include "dictionnaries/korsel_telvar/word_list_bridge.h"
#include "dictionnaries/proverbs_telvar/bloc/proverb_bloc_bridge.h"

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
    Q_PROPERTY(norvind::app::FerholdBlocBridge *phrasebook READ phrasebook CONSTANT)
    Q_PROPERTY(norvind::app::ProverbBlocBridge *proverbs READ proverbs CONSTANT)
public:
    using QObject::QObject;
    WordListBridge *korvenWords() const;
    WordListBridge *selmirWords() const;
    SearchWordBlocBridge *search() const;
    FerholdBlocBridge *phrasebook() const;
    ProverbBlocBridge *proverbs() const;
};

} // namespace norvind::app
