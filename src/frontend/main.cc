#include <cstdio>

#include "frontend/frontend.h"

// A status of -1 reaches the shell as 255.
int main(int argc, char** argv) { return run_vorn(argc, argv, stdout, stderr); }
