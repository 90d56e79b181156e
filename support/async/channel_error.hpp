#pragma once
// The outcomes other than a value of the channel and queue operations.
#include <string_view>

namespace sirm::async {

enum class ChannelError {
    closed,   // a send: the receiver is gone; a receive: every sender is gone and nothing is left
    full,     // try_send on a bounded channel without room
    empty,    // try_recv with nothing queued yet
    timeout,  // recv_for: nothing arrived in time
};

constexpr std::string_view to_string(ChannelError error) {
    switch (error) {
        case ChannelError::closed:
            return "channel closed";
        case ChannelError::full:
            return "channel full";
        case ChannelError::empty:
            return "channel empty";
        case ChannelError::timeout:
            return "receive timed out";
    }
    return "channel error";
}

}  // namespace sirm::async
