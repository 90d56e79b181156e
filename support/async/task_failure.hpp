#pragma once
// Where the runtime reports a task that ended with an exception.
#include <string_view>

namespace sirm::async {

void report_task_failure(std::string_view task_name, std::string_view what);

}  // namespace sirm::async
