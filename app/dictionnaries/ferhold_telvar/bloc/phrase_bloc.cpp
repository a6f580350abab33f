#include "dictionnaries/ferhold_telvar/bloc/phrase_bloc.h"

#include "repositories/supabase_queries.h"

namespace norvind::app {

static_assert(FerholdQueries::kPageSize == SupabaseQueries::kExpressionPageSize);

QCoro::Task<QList<std::shared_ptr<Expression>>> FerholdQueries::page(int offset, int)
{
    return SupabaseQueries::getExpressions(offset);
}

QCoro::Task<QList<std::shared_ptr<Expression>>> FerholdQueries::byLetter(QString letter, int offset)
{
    return SupabaseQueries::getExpressionsByLetter(std::move(letter), offset);
}

} // namespace norvind::app
