#pragma once
// What a request's Accept-Encoding says about gzip.
#include <string_view>

namespace window_manager_plugin::app_cache {

// Whether the Accept-Encoding value `value` (the field's lines joined with ",") takes a gzip body: "gzip" or
// "x-gzip" in any case with a weight above 0, or else "*" with a weight above 0. A missing weight is 1; a
// weight that is not a number refuses. An empty value (as for a request without the field) takes none.
bool accepts_gzip(std::string_view value);

}  // namespace window_manager_plugin::app_cache
