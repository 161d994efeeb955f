// Trellin's entry point: everything happens in run_app.
#include "app/startup.h"

int main() { app::run_app(); }
