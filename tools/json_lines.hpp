#pragma once
// The loop of the test probes: one JSON object per line on stdin, one answer per line on stdout, flushed so
// that a caller may ask and read in turn. A line that does not parse, or an answer that throws, prints
// {"error": ...} so a comparison shows it.
#include <nlohmann/json.hpp>

#include <exception>
#include <iostream>
#include <string>

namespace sirm::tools {

template <class Answer>
int run_json_lines(Answer&& answer) {
    std::ios::sync_with_stdio(false);
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line.empty()) continue;
        nlohmann::json out;
        try {
            out = answer(nlohmann::json::parse(line));
        } catch (const std::exception& e) {
            out = nlohmann::json{{"error", e.what()}};
        }
        // Replace rather than throw on invalid UTF-8, so one odd line cannot end the run.
        std::cout << out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << std::endl;
    }
    return 0;
}

}  // namespace sirm::tools
