#include "support/async/task_failure.hpp"

#include <cstdio>
#include <string>

namespace sirm::async {

// Written to standard error until the logging facility is linked in here.
void report_task_failure(std::string_view task_name, std::string_view what) {
    std::string line = "[sirm::async][ERROR] Task ";
    line.append(task_name).append(" failed: ").append(what).append("\n");
    std::fputs(line.c_str(), stderr);
}

}  // namespace sirm::async
