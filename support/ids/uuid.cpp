/*
 * Produces random identifiers as text and checks whether a given text has that same form.
 */
#include "support/ids/uuid.hpp"

#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid.hpp>
#include <boost/uuid/uuid_io.hpp>

namespace sirm::ids {

std::string new_uuid_v4() {
    // One generator per thread: boost's random_generator is not thread-safe and is costly to seed.
    thread_local boost::uuids::random_generator generator;
    return boost::uuids::to_string(generator());
}

bool is_uuid_v4(const std::string& text) {
    // Makes the fixed indexes below valid.
    if (text.size() != 36) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // The hyphens follow groups of 8, 4, 4 and 4 digits: 8, then 8 + 1 + 4 = 13, 18 and 23.
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-') return false;
        } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    // The variant digit's top two bits are 10, which leaves 8 (1000) to b (1011).
    const char variant = text[19];
    return text[14] == '4' && (variant == '8' || variant == '9' || variant == 'a' || variant == 'b');
}

}  // namespace sirm::ids
