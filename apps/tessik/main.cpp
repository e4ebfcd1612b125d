// Tessik, the operator's node monitor.
#include "monitor/tessik.h"

int main(int argc, char** argv) { return orv::RunTessik(argc, argv); }
