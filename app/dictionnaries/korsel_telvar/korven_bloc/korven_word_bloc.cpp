#include "dictionnaries/korsel_telvar/korven_bloc/korven_word_bloc.h"

#include "repositories/supabase_queries.h"

namespace norvind::app {

QCoro::Task<QList<std::shared_ptr<KorvenWord>>> KorvenWordQueries::page(int offset, int count)
{
    co_return typedWords<KorvenWord>(co_await SupabaseQueries::getKorvenWords(offset, count));
}

QCoro::Task<QList<std::shared_ptr<KorvenWord>>> KorvenWordQueries::byLetter(QString letter, int offset)
{
    co_return typedWords<KorvenWord>(co_await SupabaseQueries::getKorvenWordsByLetter(letter, offset));
}

} // namespace norvind::app
