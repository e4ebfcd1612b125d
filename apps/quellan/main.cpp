// Quellan, the board's news server.
#include "newsserver/quellan.h"

int main(int argc, char** argv) { return orv::RunQuellan(argc, argv); }
