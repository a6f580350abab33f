// An identity provider that answers the caller the test sets (none: signed out), for the in-process
// rules and functions that ask who calls.
#pragma once

#include <firebase/identity.h>

#include <optional>

namespace norvind::testing {

class FixedIdentity : public firebase::IdentityProvider {
public:
    std::optional<firebase::CallerIdentity> caller;
    std::optional<firebase::CallerIdentity> currentCaller() const override { return caller; }
};

} // namespace norvind::testing
