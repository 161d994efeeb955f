// Trellin's entry point: everything happens in run_app.
#include "app/startup.h"

int main(int argc, char** argv) { app::run_app({argv, argv + argc}); }
