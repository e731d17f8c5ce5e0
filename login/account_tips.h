#pragma once
// The game texts the account pages show (ids of the game's language table).
namespace cove::AccountTips {

inline constexpr int kSendCodeLabel = 2022;
inline constexpr int kFacebookAccepted = 2109;
inline constexpr int kEmailInvalid = 2110;
inline constexpr int kPasswordEmpty = 2111;
inline constexpr int kPasswordsDiffer = 2112;
inline constexpr int kCodeSent = 2113;
inline constexpr int kCodeEmpty = 2114;
inline constexpr int kPasswordChanged = 2115;

}  // namespace cove::AccountTips
