#pragma once
// The login SDK's plain singleton: the same as Singleton<T>
// (core/singleton.h) with a slot of its own.
#include "core/singleton.h"

namespace cove {

template <typename T>
class LoginSingleton : public detail::SingletonCore<T, detail::LoginFamily> {};

}  // namespace cove
