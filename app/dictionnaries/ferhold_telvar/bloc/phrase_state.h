// The states of the phrasebook's list holder.
#pragma once

#include "dictionnaries/paged_list_bloc.h"
#include "records/dictionary/expression.h"

namespace norvind::app::ferhold {

using PhraseInitial = PagedListInitial<Expression>;
using PhraseSuccess = PagedListSuccess<Expression>;
using PhraseByLetterSuccess = PagedListByLetterSuccess<Expression>;
using PhraseFailure = PagedListFailure<Expression>;
using FerholdState = PagedListState<Expression>;

} // namespace norvind::app::ferhold
