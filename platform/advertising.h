#pragma once
// Rewarded-video adverts as the app's phone layer shows them. Results come
// back later through the sink the platform bridge installs: watched to the
// end, clicked, or failed with a code.
//
// The desktop form shows no adverts: Init logs one line, a state query
// answers 1 and a play 0 (the values scripts expect of a layer that takes
// the request), and every play then fails with kNoAdverts, so a script
// waiting for the result hears it.
#include <functional>
#include <string>

namespace cove {

struct AdvertResult {
    enum Kind : int { Watched = 0, Clicked = 1, Failed = -1 };
    int kind = Failed;
    int adId = 0;
    int code = 0;  // Failed: why
    std::string description;
};

class Advertising {
public:
    // The failure code of a play where no adverts can be shown.
    static constexpr int kNoAdverts = 1;

    using ResultSink = std::function<void(const AdvertResult&)>;
    virtual ~Advertising() = default;

    virtual void Init(const std::string& sdkKey, const std::string& key, const std::string& userId,
                      bool isDebug) = 0;
    virtual int MovieState(int adId) = 0;
    // Results of this play reach the sink (possibly before it returns).
    virtual int MoviePlay(int adId) = 0;
    void SetResultSink(ResultSink sink) { sink_ = std::move(sink); }

    // The installed backend (Services::Set<Advertising>), else the desktop form.
    static Advertising& Current();

protected:
    void Report(const AdvertResult& result) const {
        if (sink_) sink_(result);
    }

private:
    ResultSink sink_;
};

}  // namespace cove
