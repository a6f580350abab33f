// The only code that talks to the dictionary database: paged and by-letter reads of the five
// content tables, reads by saved ids, the eleven search functions, and the ranking of the object
// scanner's dictionary candidates. Every operation awaits one request at a time and catches nothing.
#pragma once

#include "records/dictionary/custom_word.h"
#include "records/dictionary/expression.h"
#include "records/dictionary/korven_word.h"
#include "records/dictionary/proverb.h"
#include "records/dictionary/selmir_word.h"
#include "records/dictionary/verse.h"
#include "records/object_scanner/dict_entry.h"
#include "records/object_scanner/vision_label.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>

namespace norvind::app {

using KorvenWords = QList<std::shared_ptr<KorvenWord>>;
using SelmirWords = QList<std::shared_ptr<SelmirWord>>;
using CustomWords = QList<std::shared_ptr<CustomWord>>;
using Expressions = QList<std::shared_ptr<Expression>>;
using Proverbs = QList<std::shared_ptr<Proverb>>;

// The calls of one dictionary search made as one batch (SupabaseQueries::searchDictionary): each
// call's records, or the error it failed with, raised again when they are read.
struct DictionarySearch {
    template <typename Records> struct Answer {
        Records records;
        std::exception_ptr error;
        const Records &get() const
        {
            if (error)
                std::rethrow_exception(error);
            return records;
        }
    };
    Answer<KorvenWords> korvenWords;
    Answer<SelmirWords> selmirWords;
    Answer<CustomWords> customWords;
    Answer<QList<Verse>> verses;
    Answer<KorvenWords> korvenTranslations;
    Answer<SelmirWords> selmirTranslations;
    Answer<CustomWords> customTranslations;
    Answer<KorvenWords> korvenSimilar;
    Answer<SelmirWords> selmirSimilar;
    Answer<CustomWords> customSimilar;
};

class SupabaseQueries {
public:
    // Page sizes set here; the word pages take theirs from the caller.
    static constexpr int kLetterPageSize = 100;
    static constexpr int kExpressionPageSize = 80;
    static constexpr int kProverbPageSize = 40;
    static constexpr int kProverbLetterPageSize = 80;
    static constexpr int kMaxCandidates = 20;

    // Table reads.
    static QCoro::Task<KorvenWords> getKorvenWords(int offset, int count);
    static QCoro::Task<KorvenWords> getKorvenWordsByLetter(QString letter, int offset);
    static QCoro::Task<SelmirWords> getSelmirWords(int offset, int count);
    static QCoro::Task<SelmirWords> getSelmirWordsByLetter(QString letter, int offset);
    static QCoro::Task<CustomWords> getCustomWords();
    static QCoro::Task<Expressions> getExpressions(int offset);
    static QCoro::Task<Expressions> getExpressionsByLetter(QString letter, int offset);
    static QCoro::Task<Proverbs> getProverbs(int offset);
    static QCoro::Task<Proverbs> getProverbsByLetter(QString letter, int offset);

    // Reads by saved ids (decimal texts); each result is marked saved. Ids that are not decimal
    // integers are left out; with no id left there is no request.
    static QCoro::Task<KorvenWords> getKorvenSavedWords(QStringList ids);
    static QCoro::Task<SelmirWords> getSelmirSavedWords(QStringList ids);
    static QCoro::Task<CustomWords> getCustomSavedWords(QStringList ids);
    static QCoro::Task<Expressions> getSavedExpressions(QStringList ids);
    static QCoro::Task<Proverbs> getSavedProverbs(QStringList ids);

    // Search functions; each cleans the text its own way before the call.
    static QCoro::Task<KorvenWords> searchKorvenWord(QString text);
    static QCoro::Task<SelmirWords> searchSelmirWord(QString text);
    static QCoro::Task<CustomWords> searchCustomWord(QString text);
    static QCoro::Task<KorvenWords> searchKorvenWordBetweenTranslations(QString text);
    static QCoro::Task<SelmirWords> searchSelmirWordBetweenTranslations(QString text);
    static QCoro::Task<CustomWords> searchCustomWordBetweenTranslations(QString text);
    static QCoro::Task<KorvenWords> searchKorvenSimilarWords(QString text);
    static QCoro::Task<SelmirWords> searchSelmirSimilarWords(QString text);
    static QCoro::Task<CustomWords> searchCustomSimilarWords(QString text);
    static QCoro::Task<QList<Verse>> searchQuranicVerses(QString text);
    static QCoro::Task<QList<DictEntry>> searchByRussianLabel(QString label);

    // Which calls a batched search makes. versesWhen decides, from the words the three word
    // functions found (Korven, then Selmir, then custom; unsaved), whether the verses are searched;
    // it runs where the database calls run and must only read its argument.
    struct SearchCalls {
        bool words = false;
        std::function<bool(const QList<WordPtr> &words)> versesWhen;
        bool translations = false;
        bool similar = false;
    };
    // The chosen search functions of one text as one batch, in the order words, verses,
    // translations, similar words (each group Korven, Selmir, custom), each text cleaned as by the
    // single operation. A failed call ends the batch: it and every later call answer its error.
    static QCoro::Task<DictionarySearch> searchDictionary(QString text, SearchCalls calls);

    // The best dictionary entries for the labels of an image analysis, best first, at most 20.
    static QCoro::Task<QList<DictEntry>> searchCandidates(QList<VisionLabel> labels);
};

} // namespace norvind::app
