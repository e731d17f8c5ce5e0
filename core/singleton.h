#pragma once
// Plain process-wide singletons: Singleton<T> and its login-SDK twin
// LoginSingleton<T> (core/login_singleton.h), each with its own slot per T.
//
//     class Game : public Singleton<Game> { ... void Init() override; };
//     Game::Instance()->InitGame(...);
//
// Instance creates T with its default constructor on first use, stores it,
// then calls Init(); Release empties the slot without calling Dispose. Code
// that must keep a released instance alive holds Shared().
// Main thread only: the slot is not locked.
#include <memory>

namespace cove {

namespace detail {
struct GeneralFamily {};
struct LoginFamily {};

template <typename T, typename Family>
class SingletonCore {
public:
    virtual ~SingletonCore() = default;

    static T* Instance() {
        if (!m_instance) {
            m_instance = std::shared_ptr<T>(new T());
            m_instance->Init();
        }
        return m_instance.get();
    }
    static std::shared_ptr<T> Shared() {
        Instance();
        return m_instance;
    }
    // Whether the slot holds an instance (does not create one).
    static bool HasInstance() { return static_cast<bool>(m_instance); }
    static void Release() { m_instance.reset(); }

    virtual void Init() {}
    virtual void Dispose() {}

protected:
    SingletonCore() = default;

private:
    static inline std::shared_ptr<T> m_instance;
};
}  // namespace detail

template <typename T>
class Singleton : public detail::SingletonCore<T, detail::GeneralFamily> {};

}  // namespace cove
