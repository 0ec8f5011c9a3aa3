#pragma once
// The S registers that the built-in modem's command mode, calls and escape
// all read, by number.
namespace rookline::platform {

inline constexpr int kEscapeRegister = 2;
inline constexpr int kCarriageReturnRegister = 3;
inline constexpr int kLineFeedRegister = 4;
inline constexpr int kBackspaceRegister = 5;
inline constexpr int kCarrierWaitRegister = 7;
inline constexpr int kGuardTimeRegister = 12;
inline constexpr int kHighestEscapeCharacter = 127;  // above it the escape is off

}  // namespace rookline::platform
