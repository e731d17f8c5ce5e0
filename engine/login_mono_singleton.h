#pragma once
// The login SDK's scene-component singleton: the same as MonoSingleton<T>
// (engine/mono_singleton.h) with a slot of its own.
#include "engine/mono_singleton.h"

namespace cove {

template <typename T>
class LoginMonoSingleton : public detail::MonoSingletonCore<T, detail::MonoLoginFamily> {};

}  // namespace cove
