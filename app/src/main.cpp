/*
 * Runs the application and passes its result on as exit code.
 */
#include "app/src/run_app.hpp"

int main() { return qelt_sirm::run_app(); }
