// The embedded backends' server halves, installed into the platform clients.
#include "core/backend_wiring.h"

#include <dictionary/dictionary_procedures.h>
#include <supabase/procedure_registry.h>

namespace norvind::app {

void installEmbeddedBackends()
{
    backend::dictionary::registerDictionaryProcedures(supabase::ProcedureRegistry::instance());
}

} // namespace norvind::app
