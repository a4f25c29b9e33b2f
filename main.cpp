/*
 * Runs the program by handing its start routine to the runtime's main.
 */
#include "app/start.h"
#include "platform/runtime/runtime.h"

int main(int argc, char** argv) { return runtime::application_main(argc, argv, app::start_program); }
