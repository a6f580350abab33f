// The registry of embedded remote procedures.
#include <supabase/procedure_registry.h>

namespace norvind::supabase {

ProcedureRegistry &ProcedureRegistry::instance()
{
    static ProcedureRegistry registry;
    return registry;
}

void ProcedureRegistry::add(const QString &name, Procedure procedure)
{
    const std::lock_guard lock(mutex_);
    procedures_.emplace(name, std::move(procedure)); // replaces an earlier one of the name
}

std::optional<Procedure> ProcedureRegistry::find(const QString &name) const
{
    const std::lock_guard lock(mutex_);
    const auto it = procedures_.constFind(name);
    if (it == procedures_.constEnd())
        return std::nullopt;
    return *it;
}

} // namespace norvind::supabase
