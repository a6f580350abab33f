/*
 * Binds the proverbs' paged list to the Supabase proverb queries, whose own page sizes must match
 * the holder's sizes.
 */
#include "dictionnaries/proverbs_telvar/bloc/proverb_bloc.h"

#include "repositories/supabase_queries.h"

namespace norvind::app {

static_assert(ProverbQueries::kPageSize == SupabaseQueries::kProverbPageSize);
static_assert(ProverbQueries::kLetterPageSize == SupabaseQueries::kProverbLetterPageSize);

// The count is ignored: getProverbs pages by its own size, which the assertion above ties to
// kPageSize.
QCoro::Task<QList<std::shared_ptr<Proverb>>> ProverbQueries::page(int offset, int)
{
    return SupabaseQueries::getProverbs(offset);
}

QCoro::Task<QList<std::shared_ptr<Proverb>>> ProverbQueries::byLetter(QString letter, int offset)
{
    return SupabaseQueries::getProverbsByLetter(std::move(letter), offset);
}

} // namespace norvind::app
