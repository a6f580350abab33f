// The eleven database functions of the dictionary database, installed into the embedded client's
// procedure registry.
#pragma once

#include <supabase/procedure_registry.h>

namespace norvind::backend::dictionary {

// Row limits of the functions.
inline constexpr int kWordLimit = 50;
inline constexpr int kTranslationLimit = 50;
inline constexpr int kSimilarLimit = 30;
inline constexpr int kVerseLimit = 20;
inline constexpr int kLabelLimit = 50;

// Installs "search_korven_word", "search_selmir_word", "search_custom_word",
// "search_korven_translations", "search_selmir_translations", "search_custom_translations",
// "search_korven_similar", "search_selmir_similar", "search_custom_similar", "search_quran"
// (argument "search_term") and "search_by_russian_label" (argument "label").
void registerDictionaryProcedures(supabase::ProcedureRegistry &registry);

} // namespace norvind::backend::dictionary
