#pragma once
// The program's end of a channel argument of a call: bound to the calling page's document.
#include <string_view>

#include "channel_sender.hpp"
#include "shell/error.hpp"
#include "shell/invoke.hpp"

namespace shell::detail {

[[nodiscard]] sirm::Result<ChannelSender, Error> channel_sender_arg(const Invoke& invoke, std::string_view key);

}  // namespace shell::detail
