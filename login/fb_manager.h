#pragma once
// The social SDK's start-up (SocialSdk::Current()), and its sign-in and
// sharing, which the runtime does not offer: they answer at once with
// kNotSupported instead of never calling back.
#include <functional>
#include <string>

namespace cove {

class FBManager {
public:
    // The code FacebookLogin and FacebookShare report: the runtime signs in
    // through SdkManager.FBSignin and does not share.
    static constexpr int kNotSupported = -100;

    // kept: scripts and the login panel use these spellings
    using OnFBLoginSucced = std::function<void(int code, const std::string& token, const std::string& uId,
                                               const std::string& imageUrl)>;
    using OnFBShareSucced = std::function<void(int code, const std::string& content)>;

    void Initialize();
    // Prints "Facebook IsInitialized" when the SDK is up; else starts it,
    // reporting the outcome on the console.
    void FacebookInit();
    void FacebookLogin(const OnFBLoginSucced& callback);
    void FaceBookLogOut();
    void FacebookShare(const std::string& contentUrl, const std::string& title, const std::string& content,
                       const std::string& photoUrl, const OnFBShareSucced& callback);

private:
    static void OnInitComplete();
};

}  // namespace cove
