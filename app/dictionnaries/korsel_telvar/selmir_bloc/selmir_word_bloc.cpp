#include "dictionnaries/korsel_telvar/selmir_bloc/selmir_word_bloc.h"

#include "repositories/supabase_queries.h"

namespace norvind::app {

QCoro::Task<QList<std::shared_ptr<SelmirWord>>> SelmirWordQueries::page(int offset, int count)
{
    co_return typedWords<SelmirWord>(co_await SupabaseQueries::getSelmirWords(offset, count));
}

QCoro::Task<QList<std::shared_ptr<SelmirWord>>> SelmirWordQueries::byLetter(QString letter, int offset)
{
    co_return typedWords<SelmirWord>(co_await SupabaseQueries::getSelmirWordsByLetter(letter, offset));
}

} // namespace norvind::app
