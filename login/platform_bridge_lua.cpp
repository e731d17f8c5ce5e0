// The phone's services for scripts.
//   PlatformBridge.Instance:AddPushNotices("3|Title|Text|3600;4|Title2|Text2|7200")
//   PlatformBridge.Instance:RemovePushNotices("3|5"); PlatformBridge.Instance:Copy(text)
//   local state = PlatformBridge.Instance:ADMovieState(adId)   -- the layer's answer
//   PlatformBridge.Instance:ADMoviePlay(adId)   -- later: ADFromCSharp(0 | 1 | -1, adId, code)
//   SdkManager.Instance:FBSignin(function(code, token, uid, imageUrl) end)
#include "bridge/lua_bind.h"
#include "login/platform_bridge.h"
#include "login/sdk_manager.h"

namespace cove::login_detail {

void BindPlatformBridge(lua_State* L) {
    using B = PlatformBridge;
    lua::Class<B>(L, "PlatformBridge")
        .Singleton([] { return B::Instance(); })
        .Method("AddPushNotices", &B::AddPushNotices)
        .Method("RemovePushNotices", &B::RemovePushNotices)
        .Method("RemoveAllPushNotices", &B::RemoveAllPushNotices)
        .Method("Copy", &B::Copy)
        .Method("GetGoogleAAID", &B::GetGoogleAAID)
        .Method("InputGuideInfo", &B::InputGuideInfo)
        .Method("ADInit", &B::ADInit)
        .Method("ADMovieState", &B::ADMovieState)
        .Method("ADMoviePlay", &B::ADMoviePlay)
        .Method("ADMovieBackWin", &B::ADMovieBackWin)
        .Method("ADMovieBackClick", &B::ADMovieBackClick)
        .Method("ADMovieBackErr", &B::ADMovieBackErr);

    using S = SdkManager;
    lua::Class<S>(L, "SdkManager")
        .Singleton([] { return S::Instance(); })
        .Method("InitSdk", &S::InitSdk)
        .Method("AddRepeatPushTimer", &S::AddRepeatPushTimer)
        .Method("AddOncePushTimer", &S::AddOncePushTimer)
        .Method("RemovePushTimer", &S::RemovePushTimer)
        .Method("RemoveNotifiID", &S::RemoveNotifiID)
        .Method("RemoveAllNotifiID", &S::RemoveAllNotifiID)
        .Method("Copy", &S::Copy)
        .Method("FBSignin", [](S& s, FBManager::OnFBLoginSucced callback) { s.FBSignin(callback); });
}

}  // namespace cove::login_detail
