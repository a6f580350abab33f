// The registration of the native plug-ins with the engine, in their fixed order.
#pragma once

#include "engine_windows.h"

void RegisterNativePlugins(NorvindEngineRef engine);
