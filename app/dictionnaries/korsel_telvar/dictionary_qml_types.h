// Registers the dictionary's C++ types and helpers for the views.
#pragma once

namespace norvind::app {

void registerDictionaryQmlTypes();

} // namespace norvind::app
