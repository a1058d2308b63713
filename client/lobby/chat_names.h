#pragma once
// Nicknames in the lobby's chat: how a sender is shown, the nickname the
// player chats under, and the next one to try when the server refuses one.
#include <functional>
#include <string>
#include <string_view>

namespace lobby {

// A sender as shown: the text before the first "!", without one leading
// "@", "+" or "%", and without `nickPrefix` when it starts with it.
std::string displayNick(std::string_view sender, std::string_view nickPrefix);

// prefix + the player's nickname ("Player" when empty), every character
// outside letters, digits and "_-[]\^{}|`" replaced by "_", a "_" in front
// when it would start with a digit or "-", cut to maxLength - 1 characters
// when longer than maxLength.
std::string chatNick(std::string_view prefix, std::string_view playerNick, int maxLength);

// The nickname to try after `refused` was refused: the last character
// counted up from "1" to "9", or "2" after a letter, or "_", or appended;
// when that gives `refused` back, its last two characters become two digits
// drawn from `draw`.
std::string nextNick(std::string_view refused, int maxLength, const std::function<std::uint32_t()>& draw);

} // namespace lobby
